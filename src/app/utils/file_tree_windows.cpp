// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/file_tree.h"

#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

namespace tarvelo::file_tree {
namespace {

using Path = std::wstring;

// A folder that the work goes on below is opened without FILE_SHARE_DELETE: while the handle stays open
// nobody can rename, delete or replace it, so the paths built through it keep leading where they led
// when it was checked. Share modes bind only opens that ask for data or delete access: the listing right
// makes the pin hold.
constexpr DWORD pinning_share = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD pinning_access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD removing_access = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD any_share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Folders need backup semantics to be opened at all; the flag changes nothing for files.
constexpr DWORD follow_links = FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD open_link_itself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_;
};

Handle open_entry(const Path& path, DWORD access, DWORD share, DWORD flags) {
    return Handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
}

// The extended form lifts the 260-character limit, which deep trees in Downloads easily pass.
Path extended_path(const std::filesystem::path& path) {
    std::error_code error;
    const Path full = std::filesystem::absolute(path, error).native();
    if (error || full.empty()) {
        return path.native();
    }
    if (full.starts_with(LR"(\\?\)")) {
        return full;
    }
    if (full.starts_with(LR"(\\)")) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    return LR"(\\?\)" + full;
}

Path child_path(const Path& folder, const Name& name) {
    if (!folder.empty() && folder.back() == L'\\') {
        return folder + name;
    }
    return folder + L'\\' + name;
}

// A reparse point whose tag makes it stand for another name (symbolic link, junction, mount point) is a
// link, and so is one that gives no tag (as Wine does for links to folders); data-bearing ones such as
// cloud placeholders and deduplicated files are the files and folders they look like.
bool is_link(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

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

// Where an open entry really lies, links resolved; nothing when the system cannot tell.
std::optional<Path> final_path(HANDLE handle) {
    Path path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            break;
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);  // too small: the answer is the size needed, with its terminating null
    }
    return std::nullopt;
}

// The path of an open folder to build its entries' paths on: its real place, so that they pass through
// nothing that its handle does not pin.
Path pinned_path(HANDLE folder, const Path& opened_by) {
    return final_path(folder).value_or(opened_by);
}

// True unless the handle is known to be something other than the entry at `path`. Windows opens a link
// itself when asked to; Wine opens the target of a Unix link all the same, and then shows the target's
// path. Deleting through such a handle would delete the target.
bool is_entry_itself(HANDLE entry, const Path& path) {
    const auto real = final_path(entry);
    return !real || CompareStringOrdinal(real->c_str(), static_cast<int>(real->size()), path.c_str(),
                                         static_cast<int>(path.size()), TRUE) == CSTR_EQUAL;
}

std::optional<FILE_ATTRIBUTE_TAG_INFO> attributes_of(const Handle& handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info)) {
        return std::nullopt;
    }
    return info;
}

// One entry of a listing, read from the folder itself: kind, time and size without opening the entry.
struct ListedEntry {
    std::wstring_view name;
    DWORD attributes;
    DWORD tag;  // the reparse tag of a reparse point
    std::int64_t modified;
    std::uint64_t size;
};

// Lists an open folder through a fresh handle of its own, so that each listing starts at the beginning,
// and hands the entries to `take` in the platform's order until it answers false. Answers false when
// the listing could not be read.
template <typename Take>
bool list(HANDLE folder, Take&& take) {
    const Handle listing(ReOpenFile(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, any_share, FILE_FLAG_BACKUP_SEMANTICS));
    if (!listing.valid()) {
        return false;
    }
    std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));  // 8-byte aligned, as the records need
    const auto bytes = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
    FILE_INFO_BY_HANDLE_CLASS batch = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(listing.get(), batch, buffer.data(), bytes)) {
        batch = FileIdBothDirectoryInfo;
        const auto* record = reinterpret_cast<const unsigned char*>(buffer.data());
        while (true) {
            const auto& info = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
            const std::wstring_view name(info.FileName, info.FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                // For a reparse point the listing gives its tag where extended attributes' size would stand.
                const DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.EaSize : 0;
                const ListedEntry entry{name, info.FileAttributes, tag, info.LastWriteTime.QuadPart,
                                        static_cast<std::uint64_t>(info.EndOfFile.QuadPart)};
                if (!take(entry)) {
                    return true;
                }
            }
            if (info.NextEntryOffset == 0) {
                break;
            }
            record += info.NextEntryOffset;
        }
    }
    const DWORD error = GetLastError();
    return error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND;
}

std::optional<std::vector<Name>> read_names(HANDLE folder) {
    std::vector<Name> names;
    const bool read = list(folder, [&](const ListedEntry& entry) {
        names.emplace_back(entry.name);
        return true;
    });
    if (!read) {
        return std::nullopt;
    }
    return names;
}

// One entry of a listing, kept while the folder's subfolders are worked on.
struct Listed {
    Name name;
    DWORD attributes;
    DWORD tag;
    std::int64_t modified;
    std::uint64_t size;
};

// The whole listing of an open folder; false when it could not be read to its end.
bool read_listing(HANDLE folder, std::vector<Listed>& entries) {
    return list(folder, [&](const ListedEntry& entry) {
        entries.push_back({Name(entry.name), entry.attributes, entry.tag, entry.modified, entry.size});
        return true;
    });
}

std::optional<DWORD> volume_of(HANDLE entry) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry, &info)) {
        return std::nullopt;
    }
    return info.dwVolumeSerialNumber;
}

EntryStatus status_from(HANDLE entry, const BY_HANDLE_FILE_INFORMATION& info) {
    EntryKind kind = EntryKind::other;
    if (is_folder(info.dwFileAttributes)) {
        kind = EntryKind::folder;
    } else if (GetFileType(entry) == FILE_TYPE_DISK) {
        kind = EntryKind::file;
    }
    return EntryStatus{kind, to_time_point(info.ftLastWriteTime), to_size(info.nFileSizeHigh, info.nFileSizeLow),
                       info.dwVolumeSerialNumber};
}

// The folders from a walk's top down to the one being worked on, each pinned by its handle (nobody can
// rename or replace it meanwhile) with its whole listing read at once and a place in it. Subfolders are
// opened as themselves, never through a link or other name surrogate (junctions and mount points
// included), and only on the top's volume unless `other_file_systems` lets them be entered. A volume
// mounted on a folder is such a mount point and stays unentered either way; what that rule lets in is a
// folder that shows another volume without being a reparse point, as Wine shows a Unix mount.
class Traversal {
public:
    enum class Entered { yes, not_folder, other_volume, refused };

    // Starts at a pinned folder; `prefix` is its path with a trailing separator, or empty.
    Entered start(Handle folder, Path path, std::wstring prefix, Unreadable unreadable = Unreadable::fail,
                  OtherFileSystems other_file_systems = OtherFileSystems::pass_over) {
        const auto volume = volume_of(folder.get());
        if (!volume) {
            return Entered::refused;
        }
        top_volume_ = *volume;
        other_file_systems_ = other_file_systems;
        prefix_ = std::move(prefix);
        return push(std::move(folder), std::move(path), {}, unreadable, *volume);
    }

    // Opens the entry `name` of the innermost folder as a folder and makes it the innermost one; `access`
    // is what the work needs of it besides listing.
    Entered enter(const Name& name, DWORD access, Unreadable unreadable) {
        const Path at = child_path(stack_.back().path, name);
        Handle child = open_entry(at, access, pinning_share, open_link_itself);
        if (!child.valid()) {
            return Entered::refused;
        }
        const auto attributes = attributes_of(child);
        if (!attributes || !is_entry_itself(child.get(), at)) {
            return Entered::refused;
        }
        if (!is_folder(attributes->FileAttributes) || is_link(attributes->FileAttributes, attributes->ReparseTag)) {
            return Entered::not_folder;
        }
        const auto volume = volume_of(child.get());
        if (!volume) {
            return Entered::refused;
        }
        if (*volume != top_volume_ && other_file_systems_ == OtherFileSystems::pass_over) {
            return Entered::other_volume;
        }
        return push(std::move(child), at, name, unreadable, *volume);
    }

    // Closes the innermost folder; its handle is handed back (for a removal to mark it).
    Handle leave() {
        Frame& frame = stack_.back();
        Handle folder = std::move(frame.folder);
        prefix_.resize(frame.prefix_length);
        stack_.pop_back();
        return folder;
    }

    const Listed* next() {
        Frame& frame = stack_.back();
        return frame.next < frame.entries.size() ? &frame.entries[frame.next++] : nullptr;
    }

    std::size_t depth() const { return stack_.size(); }
    const Path& path() const { return stack_.back().path; }
    std::wstring_view prefix() const { return prefix_; }
    // Of the innermost folder.
    DWORD volume() const { return stack_.back().volume; }

private:
    struct Frame {
        Handle folder;
        Path path;
        std::vector<Listed> entries;
        std::size_t next = 0;
        std::size_t prefix_length = 0;
        DWORD volume = 0;
    };

    Entered push(Handle folder, Path path, const Name& name, Unreadable unreadable, DWORD volume) {
        Frame frame{std::move(folder), {}, {}, 0, prefix_.size(), volume};
        if (!read_listing(frame.folder.get(), frame.entries) && unreadable == Unreadable::fail) {
            return Entered::refused;
        }
        frame.path = pinned_path(frame.folder.get(), path);
        if (!stack_.empty()) {
            prefix_.append(name).push_back(L'\\');
        }
        stack_.push_back(std::move(frame));
        return Entered::yes;
    }

    std::vector<Frame> stack_;
    std::wstring prefix_;
    DWORD top_volume_ = 0;
    OtherFileSystems other_file_systems_ = OtherFileSystems::pass_over;
};

WalkEnd run_walk(Traversal& traversal, const WalkRules& rules, const WalkVisitor& visit) {
    const bool fail = rules.unreadable == Unreadable::fail;
    EntryStatus status;
    while (traversal.depth() > 0) {
        const Listed* entry = traversal.next();
        if (entry == nullptr) {
            traversal.leave();
            continue;
        }
        // The listing tells kind, time and size without opening the entry.
        EntryKind kind = EntryKind::file;
        if (is_link(entry->attributes, entry->tag)) {
            kind = EntryKind::other;
        } else if (is_folder(entry->attributes)) {
            kind = EntryKind::folder;
        }
        const EntryStatus* file_status = nullptr;
        if (rules.read_file_status && kind == EntryKind::file) {
            status = EntryStatus{kind, to_time_point(entry->modified), entry->size, traversal.volume()};
            file_status = &status;
        }
        if (!visit(WalkEntry{traversal.prefix(), entry->name, kind, file_status, traversal.depth() - 1})) {
            return WalkEnd::stopped;
        }
        if (kind == EntryKind::folder) {
            const auto entered = traversal.enter(entry->name, pinning_access, rules.unreadable);
            if (fail && (entered == Traversal::Entered::refused || entered == Traversal::Entered::not_folder)) {
                return WalkEnd::failed;  // swapped or unreadable since the listing: the tree cannot be vouched for
            }
        }
    }
    return WalkEnd::finished;
}

bool mark_for_deletion(const Handle& handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Deletes an entry that is no folder (a link to a folder included) after asking `may_remove` about its own
// status, read through the handle that deletes it. The deletion takes effect when the handle closes; a
// read-only or busy entry refuses it and stays.
void remove_entry_itself(const Path& path, const RemovalRule& may_remove) {
    const Handle entry = open_entry(path, removing_access, pinning_share, open_link_itself);
    if (!entry.valid() || !is_entry_itself(entry.get(), path)) {
        return;
    }
    if (may_remove) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(entry.get(), &info) || !may_remove(status_from(entry.get(), info))) {
            return;
        }
    }
    mark_for_deletion(entry);
}

// Removes the tree that the traversal starts at, deepest entries first; each folder is marked for deletion
// on the way back up and goes when its handle closes, only if it is empty by then.
void remove_traversed(Traversal& traversal, const RemovalRule& may_remove) {
    while (traversal.depth() > 0) {
        const Listed* entry = traversal.next();
        if (entry == nullptr) {
            const Handle folder = traversal.leave();
            mark_for_deletion(folder);
            continue;
        }
        if (is_folder(entry->attributes) && !is_link(entry->attributes, entry->tag)) {
            const auto entered = traversal.enter(entry->name, removing_access | pinning_access, Unreadable::pass_over);
            if (entered != Traversal::Entered::not_folder) {
                continue;  // entered, or kept: another volume or unreadable
            }
        }
        remove_entry_itself(child_path(traversal.path(), entry->name), may_remove);
    }
}

}  // namespace

std::optional<Folder> Folder::open(const std::filesystem::path& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    const Path full = extended_path(path);
    HANDLE handle =
        CreateFileW(full.c_str(), pinning_access, pinning_share, nullptr, OPEN_EXISTING, follow_links, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || !is_folder(info.dwFileAttributes)) {
        CloseHandle(handle);
        return std::nullopt;
    }
    return Folder(pinned_path(handle, full), handle);
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), native_(std::exchange(other.native_, INVALID_HANDLE_VALUE)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (native_ != INVALID_HANDLE_VALUE) {
            CloseHandle(native_);
        }
        path_ = std::move(other.path_);
        native_ = std::exchange(other.native_, INVALID_HANDLE_VALUE);
    }
    return *this;
}

Folder::~Folder() {
    if (native_ != INVALID_HANDLE_VALUE) {
        CloseHandle(native_);
    }
}

std::optional<Folder> Folder::open_folder(const Name& name) const {
    const Path path = child_path(path_.native(), name);
    Handle child = open_entry(path, pinning_access, pinning_share, open_link_itself);
    const auto attributes = child.valid() ? attributes_of(child) : std::nullopt;
    if (!attributes || !is_folder(attributes->FileAttributes) ||
        is_link(attributes->FileAttributes, attributes->ReparseTag) || !is_entry_itself(child.get(), path)) {
        return std::nullopt;
    }
    const Path pinned = pinned_path(child.get(), path);
    return Folder(pinned, child.release());
}

std::optional<std::vector<Name>> Folder::names() const {
    return read_names(native_);
}

std::optional<EntryStatus> Folder::status(const Name& name) const {
    const Handle entry = open_entry(child_path(path_.native(), name), FILE_READ_ATTRIBUTES, any_share, follow_links);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry.valid() || !GetFileInformationByHandle(entry.get(), &info)) {
        return std::nullopt;
    }
    return status_from(entry.get(), info);
}

RemoveOutcome Folder::remove_file(const Name& name) const {
    // The plain delete that DeleteFileW makes, done through a handle so that what goes is known to be the
    // entry itself: a link goes as itself, and a read-only file refuses.
    const Path path = child_path(path_.native(), name);
    const Handle entry = open_entry(path, removing_access, any_share, open_link_itself);
    if (!entry.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? RemoveOutcome::missing
                                                                              : RemoveOutcome::failed;
    }
    const auto attributes = attributes_of(entry);
    if (!attributes || !is_entry_itself(entry.get(), path) ||
        (is_folder(attributes->FileAttributes) && !is_link(attributes->FileAttributes, attributes->ReparseTag))) {
        return RemoveOutcome::failed;
    }
    return mark_for_deletion(entry) ? RemoveOutcome::removed : RemoveOutcome::failed;
}

bool Folder::remove_tree(const Name& name, const RemovalRule& may_remove) const {
    const Path path = child_path(path_.native(), name);
    {
        Handle entry = open_entry(path, removing_access | pinning_access, pinning_share, open_link_itself);
        if (!entry.valid()) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        }
        const auto attributes = attributes_of(entry);
        if (!attributes || !is_entry_itself(entry.get(), path)) {
            return false;
        }
        if (!is_folder(attributes->FileAttributes) || is_link(attributes->FileAttributes, attributes->ReparseTag)) {
            entry = Handle{};
            remove_entry_itself(path, may_remove);
        } else {
            const auto own = volume_of(native_);
            const auto volume = volume_of(entry.get());
            if (!own || !volume || *own != *volume) {
                return false;  // another volume mounted here is left alone
            }
            Traversal traversal;
            if (traversal.start(std::move(entry), path, {}, Unreadable::pass_over) != Traversal::Entered::yes) {
                return false;
            }
            remove_traversed(traversal, may_remove);
        }
    }
    // The deletions took effect as their handles closed.
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

WalkEnd Folder::walk(const Name& name, const WalkRules& rules, const WalkVisitor& visit) const {
    const Path path = child_path(path_.native(), name);
    Handle folder = open_entry(path, pinning_access, pinning_share, follow_links);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &info) || !is_folder(info.dwFileAttributes)) {
        return WalkEnd::failed;
    }
    Traversal traversal;
    if (traversal.start(std::move(folder), path, {}, Unreadable::fail, rules.other_file_systems) !=
        Traversal::Entered::yes) {
        return WalkEnd::failed;
    }
    return run_walk(traversal, rules, visit);
}

WalkEnd Folder::walk(const WalkRules& rules, const WalkVisitor& visit) const {
    Handle folder(ReOpenFile(native_, pinning_access, pinning_share, FILE_FLAG_BACKUP_SEMANTICS));
    Traversal traversal;
    if (!folder.valid() || traversal.start(std::move(folder), path_.native(), {}, Unreadable::fail,
                                           rules.other_file_systems) != Traversal::Entered::yes) {
        return WalkEnd::failed;
    }
    return run_walk(traversal, rules, visit);
}

WalkEnd walk(const std::filesystem::path& top, const WalkRules& rules, const WalkVisitor& visit) {
    if (top.empty()) {
        return WalkEnd::failed;
    }
    const Path full = extended_path(top);
    Handle folder = open_entry(full, pinning_access, pinning_share, follow_links);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &info) || !is_folder(info.dwFileAttributes)) {
        return WalkEnd::failed;
    }
    // The entries' paths are built on `top` as given, so that they read as the user's own path.
    std::wstring prefix = top.native();
    if (prefix.back() != L'\\' && prefix.back() != L'/') {
        prefix.push_back(L'\\');
    }
    Traversal traversal;
    if (traversal.start(std::move(folder), full, std::move(prefix), Unreadable::fail, rules.other_file_systems) !=
        Traversal::Entered::yes) {
        return WalkEnd::failed;
    }
    return run_walk(traversal, rules, visit);
}

}  // namespace tarvelo::file_tree
