// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/utils/fs/file_attributes.h"
#include "app/utils/fs/owned_handle.h"

namespace tarvelo::output_file {
class PendingFile;
}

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

/// What tells one file from every other on the machine, whatever names it has: the device and inode number,
/// or on Windows the volume's serial number and the file's 128-bit ID.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t file_high = 0;  ///< the upper half of a 128-bit ID; 0 where IDs are 64-bit
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;

    /// False where the file system tells no file apart: some (the WebDAV redirector, some network storage)
    /// answer the same ID of zero for every file.
    bool known() const { return file != 0 || file_high != 0; }
};

/// Whether the two are known to be one file: what a rule that deletes must know.
inline bool is_same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.known() && a == b;
}

/// Whether the two may be one file: known to be, or not told apart. What a rule that keeps must fear.
inline bool may_be_same_file(const FileIdentity& a, const FileIdentity& b) {
    return !a.known() || !b.known() || a == b;
}

/// What one status read of an entry tells.
struct EntryStatus {
    EntryKind kind = EntryKind::other;
    /// Nothing when the platform gives no time; one beyond what the clock holds is held at its nearer end.
    std::optional<std::chrono::system_clock::time_point> modified;
    /// When the entry's contents or attributes last changed (POSIX ctime, Windows ChangeTime); nothing as above.
    std::optional<std::chrono::system_clock::time_point> changed;
    std::uintmax_t size = 0;
    FileIdentity identity;
    bool hidden_or_system = false;  ///< Windows' hidden or system attribute; never set on POSIX
};

/// How a removal ended: `kept` when the removal rule, judging the entry's own status, said no.
enum class RemoveOutcome { removed, missing, kept, failed };

/// How opening a folder ended: a missing one is told from a link or other entry that stands in its place
/// (`not_folder`, from `Folder::open_folder`) and from one that is there but refused.
enum class OpenOutcome { opened, missing, not_folder, refused };

/// How a walk ended: `incomplete` when it passed over a folder below its start that it could not read for a
/// fault (an I/O error, no descriptors or memory left) rather than a refused permission: what that folder
/// holds is unknown, and may show in a later walk.
enum class WalkEnd { finished, incomplete, stopped, failed };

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

/// Called for each name of a folder's listing; answers false to stop it.
using NameVisitor = std::function<bool(const Name& name)>;

/// How a walk goes.
struct WalkRules {
    bool read_file_status = false;  ///< read each file's status before it is visited
    Unreadable unreadable = Unreadable::fail;
    /// Links are never entered either way; a walk that leads to deletions keeps to one file system.
    OtherFileSystems other_file_systems = OtherFileSystems::pass_over;
    /// Whether a folder met, once visited, is entered (when given; every folder is otherwise).
    std::function<bool(const WalkEntry&)> enters = {};
};

/// Whether an entry that is not a folder may go, judged from its own status read just before its deletion.
using RemovalRule = std::function<bool(const EntryStatus&)>;

/// Looks at the first bytes of a file before the rest of it is read, so that a file that cannot be what the
/// caller wants is refused before it costs a whole read.
struct HeadCheck {
    std::size_t size = 0;  ///< how many bytes it looks at; fewer when the file is shorter
    std::function<bool(std::string_view head)> accepts;
};

/// A sum of byte counts that stops at the largest value instead of wrapping around.
inline std::uintmax_t add_bytes(std::uintmax_t total, std::uintmax_t more) {
    return more > std::numeric_limits<std::uintmax_t>::max() - total ? std::numeric_limits<std::uintmax_t>::max()
                                                                     : total + more;
}

struct FolderOpening;
struct FileContents;
class OpenedFile;

/// A folder's owner as POSIX tells it.
struct FolderOwner {
    std::uint64_t user = 0;
    bool sticky = false;  ///< only an entry's owner may rename or delete it
};

struct NativeHandleTraits {
    using Value = std::intptr_t;
    static constexpr Value none() { return -1; }  ///< no descriptor, and INVALID_HANDLE_VALUE
    static void close(Value value);               ///< each platform's own
};

/// What the platform opened for the file tree, in its own terms: a descriptor, or a Windows HANDLE. Moves,
/// never copies; closes itself.
using NativeHandle = OwnedHandle<NativeHandleTraits>;

/// An open folder. Moves, never copies; closes itself.
class Folder {
public:
    /// Opens a folder (through a link too). One that may be searched but not listed is opened for lookups
    /// of its entries by name only.
    static FolderOpening open(const std::filesystem::path& path);

    Folder(Folder&& other) noexcept = default;
    Folder& operator=(Folder&& other) noexcept = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() = default;

    /// Opens the subfolder `name` itself, never through a link; a link or file there is refused.
    FolderOpening open_folder(const Name& name) const;

    /// Opens the folder that holds this one on its file system (the folder itself at the top of a volume).
    FolderOpening open_parent() const;

    /// Whether the two folders lie on one mount of one file system.
    bool shares_mount_with(const Folder& other) const;

    /// The folder's own status; nothing when it cannot be read.
    std::optional<EntryStatus> status() const;

    /// The folder's owner and sticky bit; nothing where the system keeps no such owner (Windows).
    std::optional<FolderOwner> owner() const;

    /// The whole listing, in the platform's order; nothing when it cannot be read.
    std::optional<std::vector<Name>> names() const;

    /// Hands over the listing one name at a time, in the platform's order, from its start and through a stream of
    /// its own; a name handed over is not kept, so that a folder of a million entries costs no more than one
    /// batch of its listing where the platform reads it in batches (POSIX systems). A name added or removed
    /// meanwhile may show or not; every other shows once. Finished, stopped by `visit`, or failed when the
    /// listing could not be read to its end.
    WalkEnd list(const NameVisitor& visit) const;

    /// Kind, modification time, size and device of an entry, read through a link; nothing when it cannot be
    /// read (gone, a link that leads nowhere).
    std::optional<EntryStatus> status(const Name& name) const;

    /// Reads the whole regular file `name` once, never through a link and without waiting on a FIFO or
    /// device; nothing when it is anything else, larger than `largest`, refused by `head`, unreadable, or
    /// changed while read. The status is the file's own, the same before and after the read; the attributes are
    /// read from the same open file, before its bytes, and a change of them during the read (which changes the
    /// file's change time) refuses it as well.
    std::optional<FileContents> read_file(const Name& name, std::uintmax_t largest, const HeadCheck& head = {}) const;

    /// Opens the regular file `name` to be read in parts, as `read_file` opens it (never through a link, without
    /// waiting on a FIFO or device, its attributes read before any byte); nothing when it is anything else or
    /// larger than `largest`.
    std::optional<OpenedFile> open_file(const Name& name, std::uintmax_t largest) const;

    /// Deletes an entry that is not a folder; a link goes itself, never its target. With `may_remove`, the
    /// entry's own status is read right before and the entry stays (`kept`) unless the rule says yes.
    RemoveOutcome remove_file(const Name& name, const RemovalRule& may_remove = {}) const;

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
    friend class output_file::PendingFile;  // writes its file in the folder, through the folder's own descriptor

    /// A descriptor that the work is done relative to, or a Windows HANDLE held open so that the folder
    /// cannot be renamed or replaced meanwhile.
    explicit Folder(NativeHandle native) : native_(std::move(native)) {}
    NativeHandle native_;
};

/// A folder opened, or why not.
struct FolderOpening {
    OpenOutcome outcome = OpenOutcome::refused;
    std::optional<Folder> folder;  ///< set when opened
};

/// The bytes of a file read whole, its status, and its attributes as they were before the read.
struct FileContents {
    std::string bytes;
    EntryStatus status;
    FileAttributes attributes;
};

/// A regular file held open to be read in parts, as often as needed, without its bytes held in memory: what was
/// read of it is the file that its status describes once `still_as_opened` says so after the last read. Moves,
/// never copies; closes itself.
class OpenedFile {
public:
    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&& other) noexcept;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile();

    /// The file's status when it was opened.
    const EntryStatus& status() const;
    /// Its attributes, read before any of its bytes.
    const FileAttributes& attributes() const;
    /// Reads exactly `size` bytes from `offset`; false on an error or when the file ends sooner.
    bool read_at(std::uintmax_t offset, char* data, std::size_t size) const;
    /// Its status read now, when no read failed, nothing follows its size and it has kept its identity, size and
    /// times since it was opened: every part read before holds its bytes as that status describes them. Nothing
    /// otherwise.
    std::optional<EntryStatus> still_as_opened() const;

private:
    friend class Folder;
    struct Held;
    explicit OpenedFile(std::unique_ptr<Held> held);
    std::unique_ptr<Held> held_;
};

/// The status of the entry at `path`, read through a link, relative to its open folder; nothing when it
/// cannot be read.
std::optional<EntryStatus> status_at(const std::filesystem::path& path);

/// Creates the folder `path` with its missing parents; true when a folder stands there afterwards.
bool create_folders(const std::filesystem::path& path);

/// What a walk from `top` puts before the paths of the entries of `top` itself: `top` as given, in the
/// platform's own separators, ending in one.
Name entry_prefix(const std::filesystem::path& top);

/// Opens the folder `relative` below the folder `top` (entered through a link too), one name at a time and
/// never through a link, so that a name swapped for a link can never lead outside `top`: missing when a name
/// is gone, refused when one is a link, no folder, or none of a walk's names ("", "." or ".."). An empty
/// `relative` opens `top` itself.
FolderOpening open_below(const std::filesystem::path& top, NameView relative);

/// The open folder that holds the file at `path`. Below a folder `within` (where a walk found the file), the
/// folder is reached from `within` one name at a time and never through a link, as `open_below` does: a folder
/// swapped for a link since the walk cannot lead outside `within`, and a path outside it opens nothing. Without
/// one, the folder is opened by its path ("." for a bare name).
FolderOpening open_holding(const std::filesystem::path& path, const std::optional<std::filesystem::path>& within);

/// Walks the tree below the folder `top` (entered through a link too) as `Folder::walk` does; `top` itself
/// is never visited. Failed when `top` cannot be opened and listed.
WalkEnd walk(const std::filesystem::path& top, const WalkRules& rules, const WalkVisitor& visit);

}  // namespace tarvelo::file_tree
