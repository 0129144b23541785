// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/file_tree.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

#include "app/utils/windows_entry.h"
#include "app/utils/windows_file.h"
#include "app/utils/windows_listing.h"
#include "app/utils/windows_reparse.h"

namespace tarvelo::file_tree {
namespace {

using Path = std::wstring;
using windows_file::Handle;
using windows_file::handle_of;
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

// Windows counts time in 100 ns steps since 1601, up to the year 30828; the clock holds a signed 64-bit number
// of its own ticks (nanoseconds with this library: years 1677 to 2262). A time outside that has no value
// rather than a wrapped one.
std::optional<std::chrono::system_clock::time_point> to_time_point(std::int64_t since_1601) {
    using namespace std::chrono;
    using Ticks = system_clock::duration;
    constexpr std::int64_t ticks_per_second = 10'000'000;
    constexpr std::int64_t seconds_from_1601_to_1970 = 11'644'473'600;
    constexpr auto latest = duration_cast<seconds>(Ticks::max()).count() - 1;
    constexpr auto earliest = duration_cast<seconds>(Ticks::min()).count() + 1;
    if (since_1601 < 0) {
        return std::nullopt;
    }
    const std::int64_t whole = since_1601 / ticks_per_second - seconds_from_1601_to_1970;
    const std::int64_t rest = since_1601 % ticks_per_second;
    if (whole > latest || whole < earliest) {
        return std::nullopt;
    }
    return system_clock::time_point(
        duration_cast<Ticks>(seconds(whole)) +
        duration_cast<Ticks>(duration<std::int64_t, std::ratio<1, ticks_per_second>>(rest)));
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

// Kind, times, size and identity of an open entry itself; nothing when they cannot be read.
std::optional<EntryStatus> status_of(HANDLE entry) {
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
    return EntryStatus{kind, to_time_point(info.ftLastWriteTime), to_time_point(basic.ChangeTime.QuadPart),
                       to_size(info.nFileSizeHigh, info.nFileSizeLow), *identity};
}

// The folders from a walk's top down to the one being worked on, each pinned by its handle (nobody can
// rename or replace it meanwhile) with its whole listing read at once and a place in it. Subfolders are
// opened relative to their parent, as themselves, never through a link or other name surrogate (junctions
// included), and only on the top's volume unless `other_file_systems` lets them be entered: a volume mounted on
// a folder inside the tree, or a folder that shows another volume without being a reparse point (as Wine shows
// a Unix mount), is another file system.
class Traversal {
public:
    enum class Entered { yes, not_folder, other_volume, refused };

    // Starts at a pinned folder; `prefix` is its path with a trailing separator, or empty.
    Entered start(Handle folder, std::wstring prefix, Unreadable unreadable = Unreadable::fail,
                  OtherFileSystems other_file_systems = OtherFileSystems::pass_over) {
        const auto volume = volume_of(folder.get());
        if (!volume) {
            return Entered::refused;
        }
        top_volume_ = *volume;
        other_file_systems_ = other_file_systems;
        prefix_ = std::move(prefix);
        return push(std::move(folder), {}, unreadable, *volume);
    }

    // Opens the entry `name` of the innermost folder as a folder and makes it the innermost one; `access`
    // is what the work needs of it besides listing.
    Entered enter(const FolderEntry& entry, ACCESS_MASK access, Unreadable unreadable) {
        const Name& name = entry.name;
        Opened child = open_itself(folder(), name, access, pinning_share, FILE_SEQUENTIAL_ONLY,
                                   ListedAttributes{entry.attributes, entry.tag});
        if (!child.handle.valid()) {
            // A folder the user may not read, or one gone since the listing, hides nothing a later walk sees.
            missed_a_folder_ =
                missed_a_folder_ || (child.error != ERROR_ACCESS_DENIED && child.error != ERROR_FILE_NOT_FOUND &&
                                     child.error != ERROR_PATH_NOT_FOUND);
            return Entered::refused;
        }
        const auto attributes = attributes_of(child.handle.get());
        if (!attributes) {
            missed_a_folder_ = true;
            return Entered::refused;
        }
        const ReparseKind kind = reparse_kind_of(child.handle.get(), *attributes);
        if (!is_folder(attributes->FileAttributes) || kind == ReparseKind::link) {
            return Entered::not_folder;
        }
        const auto volume = volume_of(child.handle.get());
        if (!volume) {
            missed_a_folder_ = true;
            return Entered::refused;
        }
        if ((kind == ReparseKind::mount || *volume != top_volume_) &&
            other_file_systems_ == OtherFileSystems::pass_over) {
            return Entered::other_volume;
        }
        return push(std::move(child.handle), name, unreadable, *volume);
    }

    // Closes the innermost folder; its handle is handed back (for a removal to mark it).
    Handle leave() {
        Frame& frame = stack_.back();
        Handle folder = std::move(frame.folder);
        prefix_.resize(frame.prefix_length);
        stack_.pop_back();
        return folder;
    }

    const FolderEntry* next() {
        Frame& frame = stack_.back();
        return frame.next < frame.entries.size() ? &frame.entries[frame.next++] : nullptr;
    }

    // True once a folder below the top could not be read for a fault (an I/O error, no handles left): what it
    // holds is unknown, and may show in a later walk.
    bool missed_a_folder() const { return missed_a_folder_; }
    std::size_t depth() const { return stack_.size(); }
    HANDLE folder() const { return stack_.back().folder.get(); }
    std::wstring_view prefix() const { return prefix_; }
    // Of the innermost folder.
    std::uint64_t volume() const { return stack_.back().volume; }

private:
    struct Frame {
        Handle folder;
        std::vector<FolderEntry> entries;
        std::size_t next = 0;
        std::size_t prefix_length = 0;
        std::uint64_t volume = 0;
    };

    Entered push(Handle folder, const Name& name, Unreadable unreadable, std::uint64_t volume) {
        Frame frame{std::move(folder), {}, 0, prefix_.size(), volume};
        if (!read_listing(frame.folder.get(), frame.entries)) {
            missed_a_folder_ = true;
            if (unreadable == Unreadable::fail) {
                return Entered::refused;
            }
        }
        if (!stack_.empty()) {
            prefix_.append(name).push_back(L'\\');
        }
        stack_.push_back(std::move(frame));
        return Entered::yes;
    }

    std::vector<Frame> stack_;
    std::wstring prefix_;
    std::uint64_t top_volume_ = 0;
    OtherFileSystems other_file_systems_ = OtherFileSystems::pass_over;
    bool missed_a_folder_ = false;
};

// The kind of a listed entry from the listing alone: a name surrogate is `other`, except a volume mounted on
// a folder, which is a folder of another file system (the traversal then refuses to enter it).
EntryKind listed_kind(const Traversal& traversal, const FolderEntry& entry) {
    if (!is_name_surrogate(entry.attributes, entry.tag)) {
        return is_folder(entry.attributes) ? EntryKind::folder : EntryKind::file;
    }
    if (entry.tag == IO_REPARSE_TAG_MOUNT_POINT) {
        const Opened opened = open_itself(traversal.folder(), entry.name, FILE_READ_ATTRIBUTES, any_share,
                                          FILE_SEQUENTIAL_ONLY, ListedAttributes{entry.attributes, entry.tag});
        const auto attributes = opened.handle.valid() ? attributes_of(opened.handle.get()) : std::nullopt;
        if (attributes && reparse_kind_of(opened.handle.get(), *attributes) == ReparseKind::mount) {
            return EntryKind::folder;
        }
    }
    return EntryKind::other;
}

WalkEnd run_walk(Traversal& traversal, const WalkRules& rules, const WalkVisitor& visit) {
    const bool fail = rules.unreadable == Unreadable::fail;
    EntryStatus status;
    while (traversal.depth() > 0) {
        const FolderEntry* entry = traversal.next();
        if (entry == nullptr) {
            traversal.leave();
            continue;
        }
        // The listing tells kind, time and size without opening the entry.
        const EntryKind kind = listed_kind(traversal, *entry);
        const EntryStatus* file_status = nullptr;
        if (rules.read_file_status && kind == EntryKind::file) {
            status = EntryStatus{kind, to_time_point(entry->modified), to_time_point(entry->changed), entry->size,
                                 FileIdentity{traversal.volume(), entry->id, 0}};
            file_status = &status;
        }
        if (!visit(WalkEntry{traversal.prefix(), entry->name, kind, file_status, traversal.depth() - 1})) {
            return WalkEnd::stopped;
        }
        if (kind == EntryKind::folder) {
            const auto entered = traversal.enter(*entry, pinning_access, rules.unreadable);
            if (fail && (entered == Traversal::Entered::refused || entered == Traversal::Entered::not_folder)) {
                return WalkEnd::failed;  // swapped or unreadable since the listing: the tree cannot be vouched for
            }
        }
    }
    return traversal.missed_a_folder() ? WalkEnd::incomplete : WalkEnd::finished;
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

// Removes the tree that the traversal starts at, deepest entries first; each folder is marked for deletion
// on the way back up and goes when its handle closes, only if it is empty by then.
void remove_traversed(Traversal& traversal, const RemovalRule& may_remove) {
    while (traversal.depth() > 0) {
        const FolderEntry* entry = traversal.next();
        if (entry == nullptr) {
            const Handle folder = traversal.leave();
            mark_for_deletion(folder.get());
            continue;
        }
        if (is_folder(entry->attributes) && !is_name_surrogate(entry->attributes, entry->tag)) {
            const auto entered = traversal.enter(*entry, removing_access | pinning_access, Unreadable::pass_over);
            if (entered != Traversal::Entered::not_folder) {
                continue;  // entered, or kept: another volume or unreadable
            }
        }
        remove_entry_itself(traversal.folder(), entry->name, may_remove,
                            ListedAttributes{entry->attributes, entry->tag});
    }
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
    return {OpenOutcome::opened, Folder(native_of(opened.handle.release()))};
}

Folder::Folder(Folder&& other) noexcept : native_(std::exchange(other.native_, native_of(INVALID_HANDLE_VALUE))) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (handle_of(native_) != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_of(native_));
        }
        native_ = std::exchange(other.native_, native_of(INVALID_HANDLE_VALUE));
    }
    return *this;
}

Folder::~Folder() {
    if (handle_of(native_) != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_of(native_));
    }
}

FolderOpening Folder::open_folder(const Name& name) const {
    Opened child = open_itself(handle_of(native_), name, pinning_access, pinning_share);
    if (!child.handle.valid()) {
        return {is_missing(child.error) ? OpenOutcome::missing : OpenOutcome::refused, std::nullopt};
    }
    const auto attributes = attributes_of(child.handle.get());
    if (!attributes || !is_folder(attributes->FileAttributes) ||
        is_name_surrogate(attributes->FileAttributes, attributes->ReparseTag)) {
        return {OpenOutcome::refused, std::nullopt};
    }
    return {OpenOutcome::opened, Folder(native_of(child.handle.release()))};
}

FolderOpening Folder::open_parent() const {
    // Windows opens no ".." relative to a handle: the folder's own final path, less its last name. A volume's
    // top has no name left to take off and is its own parent.
    const auto path = final_path(handle_of(native_));
    if (!path) {
        return {OpenOutcome::refused, std::nullopt};
    }
    return Folder::open(parent_of_final_path(*path));
}

bool Folder::shares_mount_with(const Folder& other) const {
    const auto own = volume_of(handle_of(native_));
    const auto others = volume_of(handle_of(other.native_));
    return own && others && *own == *others;
}

std::optional<EntryStatus> Folder::status() const {
    return status_of(handle_of(native_));
}

std::optional<FolderOwner> Folder::owner() const {
    return std::nullopt;  // owners are security identifiers here, checked by the system's own access rules
}

std::optional<FileContents> Folder::read_file(const Name& name, std::uintmax_t largest, const HeadCheck& head) const {
    // Shared for reading only: nobody may write to the file while it is read.
    const Opened file = open_itself(handle_of(native_), name, reading_access, FILE_SHARE_READ,
                                    FILE_SEQUENTIAL_ONLY | FILE_NON_DIRECTORY_FILE);
    const auto attributes = file.handle.valid() ? attributes_of(file.handle.get()) : std::nullopt;
    const auto before = attributes ? status_of(file.handle.get()) : std::nullopt;
    if (!before || is_name_surrogate(attributes->FileAttributes, attributes->ReparseTag) ||
        before->kind != EntryKind::file || before->size > largest) {
        return std::nullopt;
    }
    // The head first, into a buffer of its own size: a file that the check refuses costs no more than that.
    const auto size = static_cast<std::size_t>(before->size);
    FileContents contents;
    contents.bytes.resize(std::min(size, head.size));
    const auto read_up_to_end = [&](std::size_t done) {
        return windows_file::read_exactly(file.handle.get(), contents.bytes.data() + done,
                                          contents.bytes.size() - done);
    };
    if (!read_up_to_end(0) || (head.accepts && !head.accepts(contents.bytes))) {
        return std::nullopt;
    }
    const std::size_t head_length = contents.bytes.size();
    contents.bytes.resize(size);
    if (!read_up_to_end(head_length)) {
        return std::nullopt;
    }
    char extra = 0;
    DWORD got = 0;
    const auto after = status_of(file.handle.get());
    if (!ReadFile(file.handle.get(), &extra, 1, &got, nullptr) || got != 0 || !after ||
        after->identity != before->identity || after->size != before->size || after->modified != before->modified ||
        after->changed != before->changed) {
        return std::nullopt;
    }
    contents.status = *after;
    return contents;
}

std::optional<std::vector<Name>> Folder::names() const {
    return read_names(handle_of(native_));
}

std::optional<EntryStatus> Folder::status(const Name& name) const {
    const Opened entry = open_child(handle_of(native_), name, FILE_READ_ATTRIBUTES, any_share, Links::follow);
    if (!entry.handle.valid()) {
        return std::nullopt;
    }
    return status_of(entry.handle.get());
}

RemoveOutcome Folder::remove_file(const Name& name, const RemovalRule& may_remove) const {
    // The plain delete that DeleteFileW makes, done through a handle opened relative to this folder so that
    // what goes is known to be the entry itself, judged from the status read through that same handle: a
    // link goes as itself, and a read-only file refuses.
    const Opened entry = open_to_remove(handle_of(native_), name, any_share);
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

bool Folder::remove_tree(const Name& name, const RemovalRule& may_remove) const {
    const HANDLE parent = handle_of(native_);
    {
        Opened entry = open_itself(parent, name, removing_access | pinning_access, pinning_share);
        if (!entry.handle.valid()) {
            return is_missing(entry.error);
        }
        const auto attributes = attributes_of(entry.handle.get());
        if (!attributes) {
            return false;
        }
        const ReparseKind kind = reparse_kind_of(entry.handle.get(), *attributes);
        if (kind == ReparseKind::mount) {
            return false;  // a volume mounted here is left alone
        }
        if (!is_folder(attributes->FileAttributes) || kind == ReparseKind::link) {
            entry.handle = Handle{};
            remove_entry_itself(parent, name, may_remove);
        } else {
            const auto own = volume_of(parent);
            const auto volume = volume_of(entry.handle.get());
            if (!own || !volume || *own != *volume) {
                return false;  // another volume standing here is left alone
            }
            Traversal traversal;
            if (traversal.start(std::move(entry.handle), {}, Unreadable::pass_over) != Traversal::Entered::yes) {
                return false;
            }
            remove_traversed(traversal, may_remove);
        }
    }
    // The deletions took effect as their handles closed.
    const Opened left = open_child(parent, name, FILE_READ_ATTRIBUTES, any_share, Links::open_itself);
    return !left.handle.valid() && is_missing(left.error);
}

WalkEnd Folder::walk(const Name& name, const WalkRules& rules, const WalkVisitor& visit) const {
    // A volume mounted here is walked only when the rules enter other file systems; a link to a folder is
    // followed, as on other systems.
    const HANDLE parent = handle_of(native_);
    const auto listed = listed_as(parent, name);
    if (!listed) {
        return WalkEnd::failed;
    }
    if (listed->tag == IO_REPARSE_TAG_MOUNT_POINT) {
        const Opened itself = open_itself(parent, name, FILE_READ_ATTRIBUTES, any_share, FILE_SEQUENTIAL_ONLY, listed);
        const auto attributes = itself.handle.valid() ? attributes_of(itself.handle.get()) : std::nullopt;
        const bool mount = attributes && reparse_kind_of(itself.handle.get(), *attributes) == ReparseKind::mount;
        if (!attributes || (mount && rules.other_file_systems == OtherFileSystems::pass_over)) {
            return WalkEnd::failed;
        }
    }
    Opened folder = open_child(parent, name, pinning_access, pinning_share, Links::follow);
    const auto opened = folder.handle.valid() ? attributes_of(folder.handle.get()) : std::nullopt;
    if (!opened || !is_folder(opened->FileAttributes)) {
        return WalkEnd::failed;
    }
    Traversal traversal;
    if (traversal.start(std::move(folder.handle), {}, Unreadable::fail, rules.other_file_systems) !=
        Traversal::Entered::yes) {
        return WalkEnd::failed;
    }
    return run_walk(traversal, rules, visit);
}

WalkEnd Folder::walk(const WalkRules& rules, const WalkVisitor& visit) const {
    Handle folder(ReOpenFile(handle_of(native_), pinning_access, pinning_share, FILE_FLAG_BACKUP_SEMANTICS));
    Traversal traversal;
    if (!folder.valid() ||
        traversal.start(std::move(folder), {}, Unreadable::fail, rules.other_file_systems) != Traversal::Entered::yes) {
        return WalkEnd::failed;
    }
    return run_walk(traversal, rules, visit);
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

WalkEnd walk(const std::filesystem::path& top, const WalkRules& rules, const WalkVisitor& visit) {
    if (top.empty()) {
        return WalkEnd::failed;
    }
    Opened folder = open_folder_at(top, pinning_access);
    if (!folder.handle.valid()) {
        return WalkEnd::failed;
    }
    // The entries' paths are built on `top` as given, in native form, so that they read as the user's own.
    Traversal traversal;
    if (traversal.start(std::move(folder.handle), entry_prefix(top), Unreadable::fail, rules.other_file_systems) !=
        Traversal::Entered::yes) {
        return WalkEnd::failed;
    }
    return run_walk(traversal, rules, visit);
}

}  // namespace tarvelo::file_tree
