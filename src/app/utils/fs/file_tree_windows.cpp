// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_tree.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "app/utils/fs/file_time.h"
#include "app/utils/fs/file_tree_p.h"
#include "app/utils/fs/windows_entry.h"
#include "app/utils/fs/windows_file.h"
#include "app/utils/fs/windows_listing.h"
#include "app/utils/fs/windows_reparse.h"

namespace tarvelo::file_tree {
namespace {

using Path = std::wstring;
using windows_file::Handle;
using windows_file::is_missing;
using windows_file::native_of;

// A folder that the work goes on below is opened without FILE_SHARE_DELETE: while the handle stays open
// nobody can rename, delete or replace it. Share modes bind only opens that ask for data or delete access:
// the listing right makes the pin hold.
constexpr ULONG pinning_share = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK pinning_access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK removing_access = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK reading_access = FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG any_share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_folder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_hidden_or_system(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

// Windows counts time in 100 ns steps since 1601, up to the year 30828.
std::optional<std::chrono::system_clock::time_point> to_time_point(std::int64_t since_1601) {
    constexpr std::int64_t steps_per_second = 10'000'000;
    constexpr std::int64_t seconds_from_1601_to_1970 = 11'644'473'600;
    if (since_1601 < 0) {
        return std::nullopt;
    }
    return clock_time(since_1601 / steps_per_second - seconds_from_1601_to_1970, since_1601 % steps_per_second * 100);
}

std::optional<std::chrono::system_clock::time_point> to_time_point(FILETIME time) {
    return to_time_point(static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime));
}

std::uintmax_t to_size(DWORD high, DWORD low) {
    return (std::uintmax_t{high} << 32) | low;
}

std::optional<std::uint64_t> volume_of(HANDLE entry) {
    const auto identity = windows_file::identity_of(entry);
    return identity ? std::optional(identity->volume) : std::nullopt;
}

// Whether the entry `name` of `folder`, which the folder lists as a mount point, is a volume mounted there
// rather than a junction; nothing when it cannot be told.
std::optional<bool> is_mounted_volume(HANDLE folder, NameView name, ListedAttributes listed) {
    const Opened opened = open_itself(folder, name, FILE_READ_ATTRIBUTES, any_share, FILE_SEQUENTIAL_ONLY, listed);
    const auto attributes = opened.handle.valid() ? attributes_of(opened.handle.get()) : std::nullopt;
    if (!attributes) {
        return std::nullopt;
    }
    return reparse_kind_of(opened.handle.get(), *attributes) == ReparseKind::mount;
}

// The kind of a listed entry from the listing alone: a name surrogate is `other`, except a volume mounted on
// a folder, which is a folder of another file system (the traversal then refuses to enter it).
EntryKind listed_kind(HANDLE folder, const FolderEntry& entry) {
    if (!is_name_surrogate(entry.attributes, entry.tag)) {
        return is_folder(entry.attributes) ? EntryKind::folder : EntryKind::file;
    }
    const ListedAttributes listed{entry.attributes, entry.tag};
    if (entry.tag == IO_REPARSE_TAG_MOUNT_POINT && is_mounted_volume(folder, entry.name, listed).value_or(false)) {
        return EntryKind::folder;
    }
    return EntryKind::other;
}

// Whether nothing stands at the entry `name` of `folder` any more: a deletion takes effect as its handle closes.
bool is_gone(HANDLE folder, const Name& name) {
    const Opened left = open_child(folder, name, FILE_READ_ATTRIBUTES, any_share, Links::open_itself);
    return !left.handle.valid() && is_missing(left.error);
}

// Deletes the open entry. POSIX semantics take its name away at once, also while another program holds it open
// with delete sharing, so that its folder can go too; systems before them know only the plain disposition,
// which leaves the entry pending until the last handle closes. A read-only file refuses either way.
bool mark_for_deletion(HANDLE handle) {
    // FileDispositionInfoEx, which mingw-w64's headers name only for a later _WIN32_WINNT than the program's.
    constexpr auto disposition_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    if (SetFileInformationByHandle(handle, disposition_ex, &posix, sizeof posix)) {
        return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
        return false;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Opens an entry to delete it, riding out another program's brief hold on it.
Opened open_to_remove(HANDLE folder, NameView name, ULONG share,
                      std::optional<ListedAttributes> listed = std::nullopt) {
    Opened entry;
    windows_file::retry_while_locked([&] {
        entry = open_itself(folder, name, removing_access, share, FILE_SEQUENTIAL_ONLY, listed);
        return entry.handle.valid() ? DWORD{ERROR_SUCCESS} : entry.error;
    });
    return entry;
}

// Deletes an entry that is no folder (a link to a folder included, a mounted volume never) after asking
// `may_remove` about its own status, read through the handle that deletes it. The deletion takes effect
// when the handle closes; a read-only or busy entry refuses it and stays.
void remove_entry_itself(HANDLE folder, NameView name, const RemovalRule& may_remove,
                         std::optional<ListedAttributes> listed = std::nullopt) {
    const Opened entry = open_to_remove(folder, name, pinning_share, listed);
    const auto attributes = entry.handle.valid() ? attributes_of(entry.handle.get()) : std::nullopt;
    if (!attributes || reparse_kind_of(entry.handle.get(), *attributes) == ReparseKind::mount) {
        return;
    }
    if (may_remove) {
        const auto status = status_of(entry.handle.get());
        if (!status || !may_remove(*status)) {
            return;
        }
    }
    mark_for_deletion(entry.handle.get());
}

// Opens a folder by its path, through links; the path is taken in its extended form.
Opened open_folder_at(const std::filesystem::path& path, ACCESS_MASK access) {
    const Path full = windows_file::extended_path(path);
    Handle handle(
        CreateFileW(full.c_str(), access, pinning_share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) {
        return {Handle{}, GetLastError()};
    }
    const auto attributes = attributes_of(handle.get());
    if (!attributes || !is_folder(attributes->FileAttributes)) {
        return {Handle{}, ERROR_DIRECTORY};
    }
    return {std::move(handle), ERROR_SUCCESS};
}

}  // namespace

FolderOpening Folder::open(const std::filesystem::path& path) {
    if (path.empty()) {
        return {OpenOutcome::missing, std::nullopt};
    }
    Opened opened = open_folder_at(path, pinning_access);
    if (!opened.handle.valid()) {
        return {is_missing(opened.error) ? OpenOutcome::missing : OpenOutcome::refused, std::nullopt};
    }
    return {OpenOutcome::opened, Folder(NativeHandle(native_of(opened.handle.release())))};
}

FolderOpening Folder::open_folder(const Name& name) const {
    Opened child = open_itself(ref_of(native_), name, pinning_access, pinning_share);
    if (!child.handle.valid()) {
        return {is_missing(child.error) ? OpenOutcome::missing : OpenOutcome::refused, std::nullopt};
    }
    const auto attributes = attributes_of(child.handle.get());
    if (!attributes || !is_folder(attributes->FileAttributes) ||
        is_name_surrogate(attributes->FileAttributes, attributes->ReparseTag)) {
        return {attributes ? OpenOutcome::not_folder : OpenOutcome::refused, std::nullopt};
    }
    return {OpenOutcome::opened, Folder(NativeHandle(native_of(child.handle.release())))};
}

FolderOpening Folder::open_parent() const {
    // Windows opens no ".." relative to a handle: the folder's own final path, less its last name. A volume's
    // top has no name left to take off and is its own parent.
    const auto path = final_path(ref_of(native_));
    if (!path) {
        return {OpenOutcome::refused, std::nullopt};
    }
    return Folder::open(parent_of_final_path(*path));
}

std::optional<EntryStatus> Folder::status() const {
    return status_of(ref_of(native_));
}

std::optional<FolderOwner> Folder::owner() const {
    return std::nullopt;  // owners are security identifiers here, checked by the system's own access rules
}

std::optional<EntryStatus> Folder::status(const Name& name) const {
    const Opened entry = open_child(ref_of(native_), name, FILE_READ_ATTRIBUTES, any_share, Links::follow);
    if (!entry.handle.valid()) {
        return std::nullopt;
    }
    return status_of(entry.handle.get());
}

RemoveOutcome Folder::remove_file(const Name& name, const RemovalRule& may_remove) const {
    // The plain delete that DeleteFileW makes, done through a handle opened relative to this folder so that
    // what goes is known to be the entry itself, judged from the status read through that same handle: a
    // link goes as itself, and a read-only file refuses.
    const Opened entry = open_to_remove(ref_of(native_), name, any_share);
    if (!entry.handle.valid()) {
        return is_missing(entry.error) ? RemoveOutcome::missing : RemoveOutcome::failed;
    }
    const auto attributes = attributes_of(entry.handle.get());
    if (!attributes) {
        return RemoveOutcome::failed;
    }
    if (may_remove) {
        const auto status = status_of(entry.handle.get());
        if (!status) {
            return RemoveOutcome::failed;
        }
        if (!may_remove(*status)) {
            return RemoveOutcome::kept;
        }
    }
    const ReparseKind kind = reparse_kind_of(entry.handle.get(), *attributes);
    if (kind == ReparseKind::mount || (is_folder(attributes->FileAttributes) && kind != ReparseKind::link)) {
        return RemoveOutcome::failed;
    }
    return mark_for_deletion(entry.handle.get()) ? RemoveOutcome::removed : RemoveOutcome::failed;
}

bool create_folders(const std::filesystem::path& path) {
    // Each folder from the root down ("\\?\C:\" or "\\?\UNC\server\share\"), in the extended form, so that
    // every name is made as it stands; one that exists already is fine.
    const Path full = windows_file::extended_path(path);
    std::size_t next =
        full.starts_with(LR"(\\?\UNC\)") ? full.find(L'\\', full.find(L'\\', 8) + 1) : full.find(L'\\', 4);
    while (next != Path::npos) {
        next = full.find(L'\\', next + 1);
        CreateDirectoryW(full.substr(0, next).c_str(), nullptr);
    }
    const DWORD attributes = GetFileAttributesW(full.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && is_folder(attributes);
}

void NativeHandleTraits::close(Value value) {
    CloseHandle(windows_file::handle_of(value));
}

std::optional<FileToRead> open_to_read(FolderRef folder, const Name& name) {
    // Shared for reading only: nobody may write to the file while it is read. A viewer, an antivirus scan or a
    // download that is finishing may hold it for a moment, without read sharing or open for writing.
    Opened file;
    windows_file::retry_while_locked([&] {
        file =
            open_itself(folder, name, reading_access, FILE_SHARE_READ, FILE_SEQUENTIAL_ONLY | FILE_NON_DIRECTORY_FILE);
        return file.handle.valid() ? DWORD{ERROR_SUCCESS} : file.error;
    });
    const auto attributes = file.handle.valid() ? attributes_of(file.handle.get()) : std::nullopt;
    const auto status = attributes ? status_of(file.handle.get()) : std::nullopt;
    if (!status || is_name_surrogate(attributes->FileAttributes, attributes->ReparseTag) ||
        status->kind != EntryKind::file) {
        return std::nullopt;
    }
    return FileToRead{std::move(file.handle), *status};
}

bool read_exactly(FileRef file, char* data, std::size_t size) {
    return windows_file::read_exactly(file, data, size);
}

bool seek_to(FileRef file, std::uintmax_t offset) {
    LARGE_INTEGER target{};
    target.QuadPart = static_cast<LONGLONG>(offset);
    return target.QuadPart >= 0 && static_cast<std::uintmax_t>(target.QuadPart) == offset &&
           SetFilePointerEx(file, target, nullptr, FILE_BEGIN);
}

bool at_end(FileRef file) {
    char extra = 0;
    DWORD got = 0;
    return ReadFile(file, &extra, 1, &got, nullptr) && got == 0;
}

std::optional<EntryStatus> status_of(FileRef entry) {
    // Kind, times, size and identity of the open entry itself.
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const auto identity = windows_file::identity_of(entry);
    if (!identity || !GetFileInformationByHandle(entry, &info) ||
        !GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) {
        return std::nullopt;
    }
    EntryKind kind = EntryKind::other;
    if (is_folder(info.dwFileAttributes)) {
        kind = EntryKind::folder;
    } else if (GetFileType(entry) == FILE_TYPE_DISK) {
        kind = EntryKind::file;
    }
    if (is_name_surrogate(info.dwFileAttributes, attributes_of(entry).value_or(FILE_ATTRIBUTE_TAG_INFO{}).ReparseTag)) {
        kind = EntryKind::other;  // opened as itself: a link is neither of them
    }
    return EntryStatus{kind,
                       to_time_point(info.ftLastWriteTime),
                       to_time_point(basic.ChangeTime.QuadPart),
                       to_size(info.nFileSizeHigh, info.nFileSizeLow),
                       *identity,
                       is_hidden_or_system(info.dwFileAttributes)};
}

Subfolder open_subfolder(FolderRef parent, const Name& name, const ListedEntry* listed, Purpose purpose) {
    const ACCESS_MASK access = purpose == Purpose::removal ? removing_access | pinning_access : pinning_access;
    const auto listed_attributes =
        listed != nullptr ? std::optional(ListedAttributes{listed->attributes, listed->tag}) : std::nullopt;
    Opened child = open_itself(parent, name, access, pinning_share, FILE_SEQUENTIAL_ONLY, listed_attributes);
    Subfolder subfolder;
    if (!child.handle.valid()) {
        if (is_missing(child.error)) {
            subfolder.outcome = SubfolderOutcome::missing;
        } else if (child.error == ERROR_ACCESS_DENIED) {
            subfolder.outcome = SubfolderOutcome::refused;
        }
        return subfolder;
    }
    const auto attributes = attributes_of(child.handle.get());
    if (!attributes) {
        return subfolder;
    }
    const ReparseKind kind = reparse_kind_of(child.handle.get(), *attributes);
    if (!is_folder(attributes->FileAttributes) || kind == ReparseKind::link) {
        subfolder.outcome = SubfolderOutcome::not_folder;
        return subfolder;
    }
    const auto volume = volume_of(child.handle.get());
    if (!volume) {
        return subfolder;
    }
    return {SubfolderOutcome::opened, std::move(child.handle), Place{*volume, kind == ReparseKind::mount}};
}

std::optional<Place> place_of(FolderRef folder) {
    const auto volume = volume_of(folder);
    return volume ? std::optional(Place{*volume, false}) : std::nullopt;
}

const ListedEntry* Listing::next(OpenFolder& folder) {
    if (!read_) {
        read_ = true;
        failed_ = !read_listing(folder.get(), entries_);  // which lists through a fresh handle of its own
    }
    return next_ < entries_.size() ? &entries_[next_++] : nullptr;
}

std::optional<OpenFolder> find_parent_again(FolderRef, const Place&) {
    return std::nullopt;  // never asked: every folder of a walk keeps its handle
}

EntryLook look_at(FolderRef folder, const Place& place, const ListedEntry& entry, bool read_file_status,
                  EntryStatus& status) {
    // The listing tells kind, time and size without opening the entry.
    EntryLook look;
    look.kind = listed_kind(folder, entry);
    if (read_file_status && look.kind == EntryKind::file) {
        status =
            EntryStatus{look.kind,  to_time_point(entry.modified),           to_time_point(entry.changed),
                        entry.size, FileIdentity{place.volume, entry.id, 0}, is_hidden_or_system(entry.attributes)};
        look.has_status = true;
    }
    return look;
}

bool may_be_folder(const ListedEntry& entry) {
    return is_folder(entry.attributes) && !is_name_surrogate(entry.attributes, entry.tag);
}

ListedRemoval remove_listed_entry(FolderRef folder, const ListedEntry& entry, const RemovalRule& may_remove) {
    remove_entry_itself(folder, entry.name, may_remove, ListedAttributes{entry.attributes, entry.tag});
    return ListedRemoval::done;
}

bool remove_as_itself(FolderRef parent, const Name& name, const RemovalRule& may_remove) {
    remove_entry_itself(parent, name, may_remove);
    return is_gone(parent, name);
}

bool remove_emptied_folder(OpenFolder folder, FolderRef parent, const Name& name) {
    mark_for_deletion(folder.get());
    folder = OpenFolder{};
    return is_gone(parent, name);
}

std::optional<OpenFolder> open_walk_top(const std::filesystem::path& top) {
    if (top.empty()) {
        return std::nullopt;
    }
    Opened folder = open_folder_at(top, pinning_access);
    return folder.handle.valid() ? std::optional(std::move(folder.handle)) : std::nullopt;
}

std::optional<OpenFolder> open_walk_top(FolderRef parent, const Name& name, OtherFileSystems other_file_systems) {
    // A link to a folder is followed, as on other systems; a volume mounted here is walked only when the rules
    // enter other file systems.
    const auto listed = listed_as(parent, name);
    if (!listed) {
        return std::nullopt;
    }
    if (listed->tag == IO_REPARSE_TAG_MOUNT_POINT) {
        const auto mount = is_mounted_volume(parent, name, *listed);
        if (!mount || (*mount && other_file_systems == OtherFileSystems::pass_over)) {
            return std::nullopt;
        }
    }
    Opened folder = open_child(parent, name, pinning_access, pinning_share, Links::follow);
    const auto opened = folder.handle.valid() ? attributes_of(folder.handle.get()) : std::nullopt;
    if (!opened || !is_folder(opened->FileAttributes)) {
        return std::nullopt;
    }
    return std::move(folder.handle);
}

std::optional<OpenFolder> open_walk_top(FolderRef folder) {
    Handle again(ReOpenFile(folder, pinning_access, pinning_share, FILE_FLAG_BACKUP_SEMANTICS));
    return again.valid() ? std::optional(std::move(again)) : std::nullopt;
}

}  // namespace tarvelo::file_tree
