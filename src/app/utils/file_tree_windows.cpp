#include "app/controllers/folder_access.h"

#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

namespace tarvelo::folder_access {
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
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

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

// Windows counts time in 100 ns steps since 1601.
std::chrono::system_clock::time_point to_time_point(std::int64_t since_1601) {
    using namespace std::chrono;
    using ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
    constexpr std::int64_t ticks_from_1601_to_1970 = 116'444'736'000'000'000;
    return system_clock::time_point(duration_cast<system_clock::duration>(ticks(since_1601 - ticks_from_1601_to_1970)));
}

std::chrono::system_clock::time_point to_time_point(FILETIME time) {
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

// `folder` is pinned by its handle; the walk reads times and sizes from the listing rather than opening
// each file, and pins each subfolder before it goes in.
WalkEnd walk_pinned_folder(HANDLE folder, const Path& path, const FileVisitor& visit) {
    WalkEnd end = WalkEnd::finished;
    const bool read = list(folder, [&](const ListedEntry& entry) {
        if (is_link(entry.attributes, entry.tag)) {
            return true;
        }
        if (is_folder(entry.attributes)) {
            const Path child_at = child_path(path, Name(entry.name));
            const Handle child = open_entry(child_at, pinning_access, pinning_share, open_link_itself);
            const auto attributes = child.valid() ? attributes_of(child) : std::nullopt;
            // Swapped for something else since the listing: the walk cannot vouch for this tree.
            if (!attributes || !is_folder(attributes->FileAttributes) ||
                is_link(attributes->FileAttributes, attributes->ReparseTag) ||
                !is_entry_itself(child.get(), child_at)) {
                end = WalkEnd::failed;
                return false;
            }
            end = walk_pinned_folder(child.get(), child_at, visit);
            return end == WalkEnd::finished;
        }
        if (!visit(EntryStatus{EntryKind::file, to_time_point(entry.modified), entry.size})) {
            end = WalkEnd::stopped;
            return false;
        }
        return true;
    });
    return read ? end : WalkEnd::failed;
}

bool mark_for_deletion(const Handle& handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

void remove_pinned_contents(HANDLE folder, const Path& path);

// Removes an entry opened as itself: a link goes as a link, a folder after its contents. The deletion
// takes effect when the handle closes; a read-only or busy entry refuses it and stays.
void remove_opened(const Handle& entry, const Path& path) {
    const auto attributes = attributes_of(entry);
    if (!attributes || !is_entry_itself(entry.get(), path)) {
        return;
    }
    if (is_folder(attributes->FileAttributes) && !is_link(attributes->FileAttributes, attributes->ReparseTag)) {
        remove_pinned_contents(entry.get(), path);
    }
    mark_for_deletion(entry);
}

void remove_pinned_contents(HANDLE folder, const Path& path) {
    const auto names = read_names(folder);
    if (!names) {
        return;
    }
    for (const Name& name : *names) {
        const Path child_at = child_path(path, name);
        const Handle entry = open_entry(child_at, removing_access, pinning_share, open_link_itself);
        if (entry.valid()) {
            remove_opened(entry, child_at);
        }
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
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, INVALID_HANDLE_VALUE)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (descriptor_ != INVALID_HANDLE_VALUE) {
            CloseHandle(descriptor_);
        }
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, INVALID_HANDLE_VALUE);
    }
    return *this;
}

Folder::~Folder() {
    if (descriptor_ != INVALID_HANDLE_VALUE) {
        CloseHandle(descriptor_);
    }
}

std::optional<std::vector<Name>> Folder::names() const {
    return read_names(descriptor_);
}

std::optional<EntryStatus> Folder::status(const Name& name) const {
    const Handle entry = open_entry(child_path(path_.native(), name), FILE_READ_ATTRIBUTES, any_share, follow_links);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry.valid() || !GetFileInformationByHandle(entry.get(), &info)) {
        return std::nullopt;
    }
    EntryKind kind = EntryKind::other;
    if (is_folder(info.dwFileAttributes)) {
        kind = EntryKind::folder;
    } else if (GetFileType(entry.get()) == FILE_TYPE_DISK) {
        kind = EntryKind::file;
    }
    return EntryStatus{kind, to_time_point(info.ftLastWriteTime), to_size(info.nFileSizeHigh, info.nFileSizeLow)};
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

void Folder::remove_tree(const Name& name) const {
    const Path path = child_path(path_.native(), name);
    const Handle entry = open_entry(path, removing_access, pinning_share, open_link_itself);
    if (entry.valid()) {
        remove_opened(entry, path);
    }
}

WalkEnd Folder::walk_files(const Name& name, const FileVisitor& visit) const {
    const Path path = child_path(path_.native(), name);
    const Handle folder = open_entry(path, pinning_access, pinning_share, follow_links);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &info) || !is_folder(info.dwFileAttributes)) {
        return WalkEnd::failed;
    }
    return walk_pinned_folder(folder.get(), pinned_path(folder.get(), path), visit);
}

}  // namespace tarvelo::folder_access
