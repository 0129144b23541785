// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/utils/fs/file_tree.h"

#ifdef _WIN32
#include "app/utils/fs/open_folder_windows.h"
#else
#include "app/utils/fs/open_folder_posix.h"
#endif

// The primitives that each platform gives the one walk and removal (file_tree_walk.cpp) and the one whole read
// (file_tree_read.cpp): open a subfolder as itself, list it, tell what an entry is and where a folder lies,
// remove one entry or an emptied folder (a folder's listing is each platform's `Listing`); open a file for a whole read
// and read it.
namespace tarvelo::file_tree {

/// A regular file opened for a whole read, and its status.
struct FileToRead {
    OpenFile file;
    EntryStatus status;
};

/// Opens the regular file `name` of `folder` for a whole read, never through a link, without waiting on a FIFO
/// or device, and shared with no writer where the system allows; nothing when it is anything else.
std::optional<FileToRead> open_to_read(FolderRef folder, const Name& name);

/// Reads exactly `size` bytes; false on an error or when the file ends sooner.
bool read_exactly(FileRef file, char* data, std::size_t size);

/// Moves the file's position to `offset` bytes from its start.
bool seek_to(FileRef file, std::uintmax_t offset);

/// True when the file has nothing left to read.
bool at_end(FileRef file);

/// The status of an open file or folder itself; nothing when it cannot be read.
std::optional<EntryStatus> status_of(FileRef file);

/// What the work wants of a subfolder: to list it, or also to delete what it holds and then itself.
enum class Purpose { walk, removal };

/// How opening a subfolder as itself ended: `refused` when the user may not open it, `failed` for a fault (an
/// I/O error, no descriptors or handles left) that leaves what it holds unknown.
enum class SubfolderOutcome { opened, missing, not_folder, refused, failed };

/// A subfolder opened as itself, its listing not read yet.
struct Subfolder {
    SubfolderOutcome outcome = SubfolderOutcome::failed;
    OpenFolder folder;
    Place place;
};

/// Opens the entry `name` of `parent` as a folder, never through a link; `listed` is the entry as the
/// parent's listing showed it, when the caller read it.
Subfolder open_subfolder(FolderRef parent, const Name& name, const ListedEntry* listed, Purpose purpose);

/// Where an open folder lies; nothing when it cannot be told.
std::optional<Place> place_of(FolderRef folder);

/// The parent of the open folder `child`, opened again and known to be the folder at `parent`; nothing when
/// it is not (the child was moved meanwhile). Asked only of folders that gave up their descriptor.
std::optional<OpenFolder> find_parent_again(FolderRef child, const Place& parent);

/// What a walk learns of a listed entry: its kind (a link is `other`) and whether it read a file's status.
struct EntryLook {
    EntryKind kind = EntryKind::other;
    bool has_status = false;
    bool unreadable = false;    ///< a status that the walk needed could not be read
    bool kind_unknown = false;  ///< nor could the kind be told otherwise, for a fault rather than the entry's going
};

/// Looks at an entry of the folder `folder`, which lies at `place`; a file's status, when asked and read, goes
/// to `status`, which the walk keeps from entry to entry.
EntryLook look_at(FolderRef folder, const Place& place, const ListedEntry& entry, bool read_file_status,
                  EntryStatus& status);

/// Whether a removal should try to enter a listed entry before it deletes it as a file.
bool may_be_folder(const ListedEntry& entry);

/// How the deletion of a listed entry that was no folder ended.
enum class ListedRemoval { done, found_folder };

/// Deletes a listed entry that is no folder (a link to a folder included, a mounted volume never) once
/// `may_remove` says yes of its own status; `found_folder` when a folder stands there now, to be entered.
ListedRemoval remove_listed_entry(FolderRef folder, const ListedEntry& entry, const RemovalRule& may_remove);

/// Deletes the entry `name` of `parent`, which opened as no folder (a file, or a link to anything), as itself
/// once `may_remove` says yes of its own status; true when it is gone.
bool remove_as_itself(FolderRef parent, const Name& name, const RemovalRule& may_remove);

/// Removes the folder `name` of `parent`, open as `folder`, which its removal has emptied as far as it could;
/// true when it is gone. A folder that still holds something stays.
bool remove_emptied_folder(OpenFolder folder, FolderRef parent, const Name& name);

/// Opens the folder at `top` (through a link too) for a walk.
std::optional<OpenFolder> open_walk_top(const std::filesystem::path& top);

/// Opens the subfolder `name` of `parent` (through a link too) for a walk, unless it lies on another file
/// system and `other_file_systems` passes over those.
std::optional<OpenFolder> open_walk_top(FolderRef parent, const Name& name, OtherFileSystems other_file_systems);

/// Opens `folder` once more, for a walk of its own.
std::optional<OpenFolder> open_walk_top(FolderRef folder);

// --- Written once over the primitives above (file_tree_read.cpp, file_tree_walk.cpp), for Folder's members.

/// The whole file `name` of `folder`, read once, as Folder::read_file tells.
std::optional<FileContents> read_whole_file(FolderRef folder, const Name& name, std::uintmax_t largest,
                                            const HeadCheck& head);

/// Walks the tree below the opened `top`, the entries' paths built on `prefix`, as Folder::walk tells.
WalkEnd walk_from(std::optional<OpenFolder> top, Name prefix, const WalkRules& rules, const WalkVisitor& visit);

/// Removes the entry `name` of `parent` and, when it is a folder, its whole tree, as Folder::remove_tree tells.
bool remove_tree_in(FolderRef parent, const Name& name, const RemovalRule& may_remove);

}  // namespace tarvelo::file_tree
