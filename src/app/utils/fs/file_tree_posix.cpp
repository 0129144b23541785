// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_tree.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "app/utils/fs/descriptor.h"
#include "app/utils/fs/file_time.h"
#include "app/utils/fs/file_tree_p.h"

namespace tarvelo::file_tree {
namespace {

// Serves folder and file work on POSIX systems through open descriptors, so that later steps name
// entries relative to a folder already held rather than by full path. Opens turn errno into
// outcomes, and stat results are reduced to a status or a place, which callers compare to notice a
// swapped file or a crossed mount. A walk or removal opens a subfolder, draws its entries from the
// listing, looks at or deletes each, and removes a folder only after its stream is closed. Errno
// carries the reason between helpers, so it must be read before another call can change it.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Each test runs only if the one before it matched, so no byte past the terminator is read. ".."
// matches, while ".git" and "..a" do not and stay ordinary entries.
bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Links, FIFOs, sockets and devices all come out as `other`. The fields must come from one stat
// call, because whole reads compare identity, size and both times from before and after.
EntryStatus status_from(const struct stat& info) {
    EntryKind kind = EntryKind::other;
    if (S_ISREG(info.st_mode)) {
        kind = EntryKind::file;
    } else if (S_ISDIR(info.st_mode)) {
        kind = EntryKind::folder;
    }
    return {kind, clock_time(info.st_mtim.tv_sec, info.st_mtim.tv_nsec),
            clock_time(info.st_ctim.tv_sec, info.st_ctim.tv_nsec), static_cast<std::uintmax_t>(info.st_size),
            FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), 0}};
}

// The place of the entry `name` of the folder open on `folder` (of that folder itself when `name` is empty),
// not following a link.
std::optional<Place> place_of(int folder, const char* name) {
#ifdef STATX_MNT_ID
    struct statx info {};
    // With an empty name, AT_EMPTY_PATH makes statx describe the descriptor itself; without that
    // flag an empty name is an error.
    const int flags = AT_SYMLINK_NOFOLLOW | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (statx(folder, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) != 0) {
        return std::nullopt;
    }
    // A kernel may leave the mount id unfilled, which stx_mask tells; 0 then stands for an unknown
    // mount. The id matters because a bind mount can show the same device number as the folder
    // around it.
    const std::uint64_t mount = (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0;
    return Place{makedev(info.stx_dev_major, info.stx_dev_minor), mount, info.stx_ino, S_ISDIR(info.stx_mode)};
#else
    struct stat info {};
    const int result = name[0] == '\0' ? fstat(folder, &info) : fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW);
    if (result != 0) {
        return std::nullopt;
    }
    return Place{info.st_dev, 0, info.st_ino, S_ISDIR(info.st_mode)};
#endif
}

// The next entry of a stream but "." and ".."; null at its end, with errno 0, or on an error, with errno set.
const dirent* read_entry(DIR* dir) {
    while (true) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Without this reset before every call, a stale errno would make a complete listing look
        // failed.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr || !is_dot_or_dot_dot(entry->d_name)) {
            return entry;
        }
    }
}

// DT_UNKNOWN also yields `other`, but only provisionally: look_at then reads the status to learn
// the real kind.
EntryKind kind_from_hint(unsigned char type) {
    if (type == DT_DIR) {
        return EntryKind::folder;
    }
    return type == DT_REG ? EntryKind::file : EntryKind::other;
}

// The status of the entry `name` itself, not following a link. Kept out of look_at, so that its common path,
// the listing's hint alone, costs no status buffer and no stack check for every entry of a walk.
[[gnu::noinline]] bool read_entry_status(int folder, const char* name, EntryStatus& status) {
    struct stat info {};
    // On failure `status` stays untouched and errno is left for look_at, which tells a vanished
    // entry from a fault by it.
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    status = status_from(info);
    return true;
}

// A folder opened on `descriptor`, which it takes over, ready to be listed.
std::optional<OpenFolder> open_folder_on(int descriptor) {
    if (descriptor < 0) {
        return std::nullopt;
    }
    // fdopendir takes the descriptor over only when it succeeds. On failure it is still open and
    // must be closed here, so callers must not close it in either case.
    DirStream stream(fdopendir(descriptor));
    if (!stream) {
        close(descriptor);
        return std::nullopt;
    }
    return OpenFolder{std::move(stream), Descriptor{}};
}

}  // namespace

FolderOpening Folder::open(const std::filesystem::path& path) {
    if (path.empty()) {
        return {OpenOutcome::missing, std::nullopt};
    }
    int descriptor = ::open(path.c_str(), folder_flags);
#ifdef O_PATH
    // An O_PATH descriptor can serve as the base for openat and fstatat but cannot be read, so
    // listing a folder opened this way still fails.
    if (descriptor < 0 && errno == EACCES) {
        // Searchable but not readable: its entries can still be reached by name.
        descriptor = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
#endif
    if (descriptor < 0) {
        // Everything but ENOENT counts as refused, so a path that names a plain file ends there
        // too.
        return {errno == ENOENT ? OpenOutcome::missing : OpenOutcome::refused, std::nullopt};
    }
    return {OpenOutcome::opened, Folder(NativeHandle(descriptor))};
}

FolderOpening Folder::open_folder(const Name& name) const {
    const int descriptor = openat(ref_of(native_), name.c_str(), folder_flags | O_NOFOLLOW);
    if (descriptor < 0) {
        // A plain file gives ENOTDIR. A link gives ELOOP or ENOTDIR, depending on how the system
        // weighs O_NOFOLLOW against O_DIRECTORY, so both mean that no folder stands here.
        if (errno == ELOOP || errno == ENOTDIR) {
            return {OpenOutcome::not_folder, std::nullopt};
        }
        return {errno == ENOENT ? OpenOutcome::missing : OpenOutcome::refused, std::nullopt};
    }
    return {OpenOutcome::opened, Folder(NativeHandle(descriptor))};
}

FolderOpening Folder::open_parent() const {
    // ".." is resolved from the open folder, so this is its parent at this moment, even if the
    // folder was moved after it was opened. The root's parent is the root itself.
    int descriptor = openat(ref_of(native_), "..", folder_flags);
#ifdef O_PATH
    if (descriptor < 0 && errno == EACCES) {
        descriptor = openat(ref_of(native_), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);  // to tell it, not to list it
    }
#endif
    if (descriptor < 0) {
        return {errno == ENOENT ? OpenOutcome::missing : OpenOutcome::refused, std::nullopt};
    }
    return {OpenOutcome::opened, Folder(NativeHandle(descriptor))};
}

std::optional<EntryStatus> Folder::status() const {
    return status_of(ref_of(native_));
}

std::optional<FolderOwner> Folder::owner() const {
    struct stat info {};
    if (fstat(ref_of(native_), &info) != 0) {
        return std::nullopt;
    }
    // The second value is the sticky bit, under which write access to the folder alone does not
    // let a user delete other users' entries.
    return FolderOwner{static_cast<std::uint64_t>(info.st_uid), (info.st_mode & S_ISVTX) != 0};
}

std::optional<EntryStatus> Folder::status(const Name& name) const {
    struct stat info {};
    // Flags of 0 follow a link, so this describes its target, and a dangling link gives nothing.
    // remove_file instead judges the link itself.
    if (fstatat(ref_of(native_), name.c_str(), &info, 0) != 0) {
        return std::nullopt;
    }
    return status_from(info);
}

RemoveOutcome Folder::remove_file(const Name& name, const RemovalRule& may_remove) const {
    const int folder = ref_of(native_);
    if (may_remove) {
        // Judged from the entry's own status right before the unlink, relative to this very folder.
        struct stat info {};
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT ? RemoveOutcome::missing : RemoveOutcome::failed;
        }
        if (!may_remove(status_from(info))) {
            return RemoveOutcome::kept;
        }
        // The rule is asked before this test, so a folder it declines is reported as `kept`, and
        // only one it accepts as `failed`.
        if (S_ISDIR(info.st_mode)) {
            return RemoveOutcome::failed;
        }
    }
    // Without a rule this is the only step. A link is unlinked itself and its target stays.
    if (unlinkat(folder, name.c_str(), 0) == 0) {
        return RemoveOutcome::removed;
    }
    return errno == ENOENT ? RemoveOutcome::missing : RemoveOutcome::failed;
}

bool create_folders(const std::filesystem::path& path) {
    std::error_code error;
    // The returned bool is ignored because it is false for folders that already existed; the error
    // code and the check below decide instead.
    std::filesystem::create_directories(path, error);
    return !error && std::filesystem::is_directory(path, error);
}

void NativeHandleTraits::close(Value value) {
    ::close(descriptor_of(value));
}

std::optional<FileToRead> open_to_read(FolderRef folder, const Name& name) {
    // Not blocking: a FIFO or device swapped in under the name would otherwise hold the open or the reads.
    Descriptor file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    // The checks use the open descriptor, not the name, so the file judged is the very one that
    // will be read, even if the name is replaced meanwhile.
    if (!file || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    const int flags = fcntl(file.get(), F_GETFL);
    if (flags < 0) {
        return std::nullopt;
    }
    // Reading leaves the access time as it was, where the system lets its owner say so: a WebP file read back
    // keeps its source's, and a source read keeps its own.
#ifdef O_NOATIME
    if (fcntl(file.get(), F_SETFL, (flags & ~O_NONBLOCK) | O_NOATIME) == 0) {
        posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        return FileToRead{std::move(file), status_from(info)};
    }
#endif
    // Reached where O_NOATIME does not exist or was refused, as Linux does for a file the user
    // does not own. The read then goes ahead without it, but blocking mode must still be restored.
    if (fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::nullopt;
    }
    posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return FileToRead{std::move(file), status_from(info)};
}

// One read may return less than asked: for 10 bytes, a first read of 6 moves `data` on by 6 and
// leaves 4 to get. If the next read returns 0, the file ended early and the result is false. A
// size of 0 succeeds without reading.
bool read_exactly(FileRef file, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = read(file, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool seek_to(FileRef file, std::uintmax_t offset) {
    // The round trip through off_t catches offsets it cannot hold. With a 64-bit off_t, 2^63 turns
    // negative and is refused; with a 32-bit one, 2^32 + 5 would shrink to 5 and fails the
    // comparison.
    const auto target = static_cast<off_t>(offset);
    return target >= 0 && static_cast<std::uintmax_t>(target) == offset && lseek(file, target, SEEK_SET) == target;
}

bool at_end(FileRef file) {
    // Probing consumes a byte if there is one, so the position is not kept. A read error also
    // gives false, which makes callers reject the file.
    char extra = 0;
    ssize_t got = 0;
    do {
        got = read(file, &extra, 1);
    } while (got < 0 && errno == EINTR);
    return got == 0;
}

std::optional<EntryStatus> status_of(FileRef file) {
    struct stat info {};
    if (fstat(file, &info) != 0) {
        return std::nullopt;
    }
    return status_from(info);
}

Subfolder open_subfolder(FolderRef parent, const Name& name, const ListedEntry*, Purpose) {
    Subfolder child;
    const int descriptor = openat(parent, name.c_str(), folder_flags | O_NOFOLLOW);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            child.outcome = SubfolderOutcome::missing;
        } else if (errno == ELOOP || errno == ENOTDIR) {
            child.outcome = SubfolderOutcome::not_folder;
        } else if (errno == EACCES || errno == EPERM) {
            child.outcome = SubfolderOutcome::refused;
        }
        // Other errors, such as EIO or EMFILE, keep the default `failed`, which makes a walk count
        // the folder as missed rather than merely refused.
        return child;
    }
    // The place is read while the descriptor is still owned here; open_folder_on takes it over and
    // closes it if it fails.
    const auto place = place_of(descriptor, "");
    if (!place) {
        close(descriptor);
        return child;
    }
    auto folder = open_folder_on(descriptor);
    if (!folder) {
        return child;
    }
    return {SubfolderOutcome::opened, std::move(*folder), *place};
}

std::optional<Place> place_of(FolderRef folder) {
    return place_of(folder, "");
}

const ListedEntry* Listing::next(OpenFolder& folder) {
    // Once the rest is kept, entries come from `rest_`, which no longer grows, so pointers into it
    // stay valid. Before that, each call overwrites `current_` and with it the entry returned
    // last.
    if (kept_) {
        return next_ < rest_.size() ? &rest_[next_++] : nullptr;
    }
    if (!folder.stream || failed_) {
        failed_ = true;
        return nullptr;
    }
    const dirent* entry = read_entry(folder.stream.get());
    if (entry == nullptr) {
        failed_ = errno != 0;
        return nullptr;
    }
    current_.name.assign(entry->d_name);  // in the buffer of the names before it, which seldom grows
    current_.type = entry->d_type;
    return &current_;
}

// Reads the remaining entries into memory so that the stream can be closed in a deep tree.
// `current_` is not touched, because the caller may still be using the entry it is entering. After
// an error the entries read so far are kept and `failed_` stays set.
void Listing::keep_rest(OpenFolder& folder) {
    if (kept_) {
        return;
    }
    while (folder.stream && !failed_) {
        const dirent* entry = read_entry(folder.stream.get());
        if (entry == nullptr) {
            failed_ = errno != 0;
            break;
        }
        rest_.push_back({entry->d_name, entry->d_type});
    }
    kept_ = true;
}

std::optional<OpenFolder> find_parent_again(FolderRef child, const Place& parent) {
    Descriptor found(openat(child, "..", folder_flags | O_NOFOLLOW));
    const auto place = found ? place_of(found.get(), "") : std::nullopt;
    // If the child was moved, ".." leads to another folder. Mount and inode must both match, since
    // inode numbers repeat across file systems.
    if (!place || !place->same_mount(parent) || place->inode != parent.inode) {
        return std::nullopt;
    }
    // No stream is opened: the parent's remaining entries were kept in memory before its
    // descriptor was given up, so only a base for names is needed.
    return OpenFolder{DirStream{}, std::move(found)};
}

EntryLook look_at(FolderRef folder, const Place&, const ListedEntry& entry, bool read_file_status,
                  EntryStatus& status) {
    // The listing's hint spares a status read for folders and links; files need one only when asked.
    EntryLook look;
    look.kind = kind_from_hint(entry.type);
    // With DT_REG and no status asked for, the hint alone answers. With DT_UNKNOWN the status is
    // read even when not asked for, to learn the kind, but `has_status` then stays false.
    if (entry.type == DT_UNKNOWN || (read_file_status && entry.type == DT_REG)) {
        if (read_entry_status(folder, entry.name.c_str(), status)) {
            look.kind = status.kind;
            look.has_status = read_file_status && look.kind == EntryKind::file;
        } else {
            look.unreadable = true;
            // ENOENT means that the entry has gone, so nothing was missed. Any other error on an
            // entry without a hint may hide a whole folder, which makes the walk incomplete.
            look.kind_unknown = entry.type == DT_UNKNOWN && errno != ENOENT;
        }
    }
    return look;
}

bool may_be_folder(const ListedEntry& entry) {
    // An unknown type is tried as a folder first; if it is none, the open says `not_folder` and
    // the entry is then deleted as a file.
    return entry.type == DT_DIR || entry.type == DT_UNKNOWN;
}

ListedRemoval remove_listed_entry(FolderRef folder, const ListedEntry& entry, const RemovalRule& may_remove) {
    const char* name = entry.name.c_str();
    if (may_remove) {
        struct stat info {};
        if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return ListedRemoval::done;  // gone already, or unreadable: kept
        }
        // Tested before the rule is asked, so the rule judges no folder here; the caller enters it
        // instead.
        if (S_ISDIR(info.st_mode)) {
            return ListedRemoval::found_folder;
        }
        if (!may_remove(status_from(info))) {
            return ListedRemoval::done;
        }
    }
    // Unlinking a folder gives EISDIR on Linux and EPERM by POSIX. Other failures still return
    // `done`, which means only that the attempt is over: an entry left behind keeps its folder
    // from being removed later.
    if (unlinkat(folder, name, 0) != 0 && (errno == EISDIR || errno == EPERM)) {
        return ListedRemoval::found_folder;
    }
    return ListedRemoval::done;
}

bool remove_as_itself(FolderRef parent, const Name& name, const RemovalRule& may_remove) {
    struct stat info {};
    if (may_remove &&
        (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !may_remove(status_from(info)))) {
        return false;
    }
    return unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
}

bool remove_emptied_folder(OpenFolder folder, FolderRef parent, const Name& name) {
    folder = OpenFolder{};  // closed before it goes
    // AT_REMOVEDIR fails on a folder that is not empty, which is what preserves entries that the
    // rule kept or that appeared meanwhile.
    return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

std::optional<OpenFolder> open_walk_top(const std::filesystem::path& top) {
    return open_folder_on(open(top.c_str(), folder_flags));
}

std::optional<OpenFolder> open_walk_top(FolderRef parent, const Name& name, OtherFileSystems other_file_systems) {
    // A link to a folder is followed; a folder of another file system standing here is walked only when the
    // rules enter other file systems.
    const auto own = place_of(parent, "");
    const auto entry = place_of(parent, name.c_str());
    // place_of does not follow links, so `is_folder` is false for one and only a real folder can
    // count as a mount of another file system.
    const bool other_file_system = entry && entry->is_folder && own && !entry->same_mount(*own);
    if (!own || !entry || (other_file_system && other_file_systems == OtherFileSystems::pass_over)) {
        return std::nullopt;
    }
    return open_folder_on(openat(parent, name.c_str(), folder_flags));
}

std::optional<OpenFolder> open_walk_top(FolderRef folder) {
    // Opening "." gives a new listing position. A duplicated descriptor would share its position
    // with the original, and two listings would skip each other's entries.
    return open_folder_on(openat(folder, ".", folder_flags));
}

}  // namespace tarvelo::file_tree
