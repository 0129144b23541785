#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>

// Listing and removal of folder trees relative to open descriptors. Below its starting point nothing here
// follows a link, so a subfolder swapped for a link while the work runs is removed as a link, never entered.
namespace tarvelo::posix_tree {

/// Flags for opening a folder that is read through its descriptor.
inline constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
/// A folder stream that closes itself and its descriptor.
using DirStream = std::unique_ptr<DIR, DirCloser>;

/// True for the entries "." and "..".
bool is_dot_or_dot_dot(const char* name);

/// The whole listing of the folder open on `descriptor`, which it takes over and closes; nothing when the
/// listing cannot be read to its end.
std::optional<std::vector<std::string>> read_names(int descriptor);

/// Empties the folder open on `descriptor` as far as it can, passing over what cannot be deleted; true when
/// everything in it went.
bool remove_contents(int descriptor);

/// Removes the entry `name` of the folder open on `parent`, with its whole tree when it is a folder; a link
/// goes as itself. True when the entry is gone, also when it was gone already.
bool remove_entry(int parent, const char* name);

}  // namespace tarvelo::posix_tree
