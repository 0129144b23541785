#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// File work of the Downloads cleaner, done relative to an open folder so that a path changed underneath
// (a subfolder swapped for a link) can never lead the work outside the folder it started in.
namespace tarvelo::folder_access {

/// A name inside a folder, in the platform's own encoding.
using Name = std::filesystem::path::string_type;

enum class EntryKind { file, folder, other };

/// What one status read of an entry tells.
struct EntryStatus {
    EntryKind kind = EntryKind::other;
    std::chrono::system_clock::time_point modified;
    std::uintmax_t size = 0;
};

enum class RemoveOutcome { removed, missing, failed };

/// How a walk over a tree's files ended.
enum class WalkEnd { finished, stopped, failed };

/// Called for each regular file of a walked tree; answers false to stop the walk.
using FileVisitor = std::function<bool(const EntryStatus&)>;

/// An open folder. Moves, never copies; closes itself.
class Folder {
public:
    /// Opens a folder (through a link too); nothing when it is missing, not a folder or cannot be opened.
    static std::optional<Folder> open(const std::filesystem::path& path);

    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    /// The whole listing, in the platform's order; nothing when it cannot be read.
    std::optional<std::vector<Name>> names() const;

    /// Kind, modification time and size of an entry, read through a link; nothing when it cannot be read
    /// (gone, a link that leads nowhere).
    std::optional<EntryStatus> status(const Name& name) const;

    /// Deletes an entry that is not a folder; a link goes itself, never its target.
    RemoveOutcome remove_file(const Name& name) const;

    /// Removes a folder's tree, passing over what cannot be deleted. Links inside it are removed as
    /// entries and never followed; an entry that is itself a link is removed as a link.
    void remove_tree(const Name& name) const;

    /// Visits every regular file at any depth below the folder `name` (followed if it is a link);
    /// links inside the tree are neither followed nor visited. Any failure to read the tree ends the walk.
    WalkEnd walk_files(const Name& name, const FileVisitor& visit) const;

private:
#ifdef _WIN32
    using Native = void*;  // a HANDLE held open so that the folder cannot be renamed or replaced meanwhile
#else
    using Native = int;  // a descriptor that the work is done relative to
#endif
    Folder(std::filesystem::path path, Native descriptor) : path_(std::move(path)), descriptor_(descriptor) {}
    std::filesystem::path path_;  // where it was opened; the Windows side works through it
    Native descriptor_;
};

}  // namespace tarvelo::folder_access
