// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// File work relative to open folders, so that a path changed underneath (a subfolder swapped for a link)
// can never lead the work outside the folder it started in. Below its starting point nothing here follows
// a link, and nothing enters another file system unless a walk's rules ask for it (removals never do); walks
// and removals keep their own stack of folders, so the depth of a tree costs neither stack nor more than a
// bounded number of open descriptors.
namespace tarvelo::file_tree {

/// A name inside a folder, in the platform's own encoding.
using Name = std::filesystem::path::string_type;

/// A view of a name or path in the platform's own encoding.
using NameView = std::basic_string_view<std::filesystem::path::value_type>;

enum class EntryKind { file, folder, other };

/// What one status read of an entry tells.
struct EntryStatus {
    EntryKind kind = EntryKind::other;
    /// Nothing when the time lies outside what the clock type can hold.
    std::optional<std::chrono::system_clock::time_point> modified;
    std::uintmax_t size = 0;
    std::uint64_t device = 0;  ///< the file system (POSIX device, Windows volume serial number)
};

enum class RemoveOutcome { removed, missing, failed };

/// How a walk ended.
enum class WalkEnd { finished, stopped, failed };

/// What a walk does with a folder below its start that it cannot open or list.
enum class Unreadable { fail, pass_over };

/// Whether a walk enters a folder below its start that lies on another file system (a mounted volume).
enum class OtherFileSystems { pass_over, enter };

/// One entry met by a walk.
struct WalkEntry {
    NameView folder;  ///< the path of the entry's folder, ending in a separator
    NameView name;
    EntryKind kind;             ///< of the entry itself: a link is `other`
    const EntryStatus* status;  ///< for files when the walk reads them, otherwise null
    std::size_t depth;          ///< 0 for the entries of the starting folder
};

/// Called for each entry of a walk; answers false to stop it.
using WalkVisitor = std::function<bool(const WalkEntry&)>;

/// How a walk goes.
struct WalkRules {
    bool read_file_status = false;  ///< read each file's status before it is visited
    Unreadable unreadable = Unreadable::fail;
    /// Links are never entered either way; a walk that leads to deletions keeps to one file system.
    OtherFileSystems other_file_systems = OtherFileSystems::pass_over;
};

/// Whether an entry that is not a folder may go, judged from its own status read just before its deletion.
using RemovalRule = std::function<bool(const EntryStatus&)>;

/// A sum of byte counts that stops at the largest value instead of wrapping around.
inline std::uintmax_t add_bytes(std::uintmax_t total, std::uintmax_t more) {
    return more > std::numeric_limits<std::uintmax_t>::max() - total ? std::numeric_limits<std::uintmax_t>::max()
                                                                     : total + more;
}

/// An open folder. Moves, never copies; closes itself.
class Folder {
public:
    /// Opens a folder (through a link too); nothing when it is missing, not a folder or cannot be opened.
    static std::optional<Folder> open(const std::filesystem::path& path);

#ifndef _WIN32
    /// Takes over a descriptor open on a folder.
    static Folder adopt(int descriptor) {
        return Folder({}, descriptor);
    }
#endif

    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    /// Opens the subfolder `name` itself, never through a link; nothing when that fails.
    std::optional<Folder> open_folder(const Name& name) const;

    /// The whole listing, in the platform's order; nothing when it cannot be read.
    std::optional<std::vector<Name>> names() const;

    /// Kind, modification time, size and device of an entry, read through a link; nothing when it cannot be
    /// read (gone, a link that leads nowhere).
    std::optional<EntryStatus> status(const Name& name) const;

    /// Deletes an entry that is not a folder; a link goes itself, never its target.
    RemoveOutcome remove_file(const Name& name) const;

    /// Removes the entry `name` with its whole tree when it is a folder, passing over what cannot be
    /// deleted, what `may_remove` keeps (when given) and any folder on another file system, which is
    /// neither entered nor removed. A link goes as itself, never followed; a folder that still holds
    /// something stays. True when the entry is gone, also when it was gone already.
    bool remove_tree(const Name& name, const RemovalRule& may_remove = {}) const;

    /// Walks the tree below the subfolder `name` (followed if it is a link, and not when it lies on another
    /// file system than this folder unless the rules enter other file systems), each folder's contents right
    /// after the folder. Links are visited as entries and never entered, nor, unless the rules say so, are
    /// folders of another file system than the tree's top.
    WalkEnd walk(const Name& name, const WalkRules& rules, const WalkVisitor& visit) const;

    /// Walks the tree below this folder in the same way.
    WalkEnd walk(const WalkRules& rules, const WalkVisitor& visit) const;

private:
#ifdef _WIN32
    using Native = void*;  // a HANDLE held open so that the folder cannot be renamed or replaced meanwhile
#else
    using Native = int;  // a descriptor that the work is done relative to
#endif
    Folder(std::filesystem::path path, Native native) : path_(std::move(path)), native_(native) {}
    std::filesystem::path path_;  // where it was opened; the Windows side works through it
    Native native_;
};

/// Walks the tree below the folder `top` (entered through a link too) as `Folder::walk` does; `top` itself
/// is never visited. Failed when `top` cannot be opened and listed.
WalkEnd walk(const std::filesystem::path& top, const WalkRules& rules, const WalkVisitor& visit);

}  // namespace tarvelo::file_tree
