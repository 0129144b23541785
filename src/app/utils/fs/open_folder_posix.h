// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>

#include "app/utils/fs/descriptor.h"
#include "app/utils/fs/file_tree.h"

// What the file tree holds open on POSIX systems: descriptors, and a walk's folders with their listings.
namespace tarvelo::file_tree {

/// An open folder as the primitives take it: its descriptor.
using FolderRef = int;

/// A file opened for a whole read, and the descriptor that the primitives take.
using OpenFile = Descriptor;
using FileRef = int;

inline FileRef ref_of(const OpenFile& file) {
    return file.get();
}

/// The descriptor that a native handle of the file tree holds.
inline int ref_of(const NativeHandle& native) {
    return descriptor_of(native.get());
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

/// A folder of a walk: its listing stream while it is among the open levels, or a descriptor found again
/// through ".." once it had given its stream up; neither once it has.
struct OpenFolder {
    DirStream stream{};
    Descriptor found_again{};
};

inline FolderRef ref_of(const OpenFolder& folder) {
    return folder.stream ? dirfd(folder.stream.get()) : folder.found_again.get();
}

inline bool is_open(const OpenFolder& folder) {
    return folder.stream || folder.found_again;
}

/// Folders this near the top of a walk keep their descriptors open; deeper ones give theirs up while their
/// subfolders are worked on and are found again through "..", checked to be the same folder, so that any
/// depth costs a bounded number of descriptors.
inline constexpr std::size_t open_levels = 64;

/// One entry of a listing, kept while the folder's subfolders are worked on.
struct ListedEntry {
    std::string name;
    unsigned char type;  ///< the listing's hint, DT_UNKNOWN where the file system gives none
};

/// A folder's listing as the work reads it: from the folder's stream one entry at a time while the stream is
/// open, so that a folder of a million entries costs one batch of them, and from what was kept of it once the
/// stream had to be given up.
class Listing {
public:
    /// The next entry, or null at the end of the listing and when it could not be read further (`failed`). The
    /// entry stays as it is until the next call.
    const ListedEntry* next(OpenFolder& folder);

    /// Reads the rest of the listing and keeps it, so that the folder's stream can be given up.
    void keep_rest(OpenFolder& folder);

    /// True once the listing could not be read to its end.
    bool failed() const { return failed_; }

private:
    ListedEntry current_{{}, 0};
    std::vector<ListedEntry> rest_;
    std::size_t next_ = 0;
    bool kept_ = false;
    bool failed_ = false;
};

/// Where a folder lies: its file system and, where the system tells it, the mount it was reached through,
/// so that a folder bound inside the tree from elsewhere on the same file system counts as another one too.
struct Place {
    std::uint64_t device = 0;
    std::uint64_t mount = 0;
    std::uint64_t inode = 0;
    bool is_folder = false;
    bool same_mount(const Place& other) const { return device == other.device && mount == other.mount; }
};

}  // namespace tarvelo::file_tree
