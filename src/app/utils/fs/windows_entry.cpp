// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/windows_entry.h"

#include <algorithm>

#include <winternl.h>

#include "app/utils/fs/windows_reparse.h"

namespace tarvelo::file_tree {
namespace {

using Path = std::wstring;
using windows_file::Handle;
using windows_file::same_ignoring_case;

// A path with every name's trailing dots and spaces dropped: Wine reports final paths that way.
std::wstring without_trailing_dots(std::wstring_view path) {
    std::wstring result;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L'\\', start), path.size());
        std::wstring_view name = path.substr(start, end - start);
        while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
            name.remove_suffix(1);
        }
        result.append(name);
        if (end < path.size()) {
            result.push_back(L'\\');
        }
        start = end + 1;
    }
    return result;
}

// True unless an open entry is known to be something other than the entry `name` of `folder`: what the folder
// lists under that name (both a reparse point, or neither), and where it really lies. Windows opens a link
// itself when asked to; Wine opens the target of a Unix link all the same, and deleting through such a handle
// would delete the target.
bool is_entry_itself(HANDLE entry, HANDLE folder, NameView name, const ListedAttributes& listed) {
    const auto opened = attributes_of(entry);
    if (!opened || ((opened->FileAttributes ^ listed.attributes) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        ((opened->FileAttributes ^ listed.attributes) & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    const auto real = final_path(entry);
    const auto folder_path = final_path(folder);
    if (!real || !folder_path) {
        return true;
    }
    std::wstring expected = *folder_path;
    if (expected.empty() || expected.back() != L'\\') {
        expected.push_back(L'\\');
    }
    expected.append(name);
    return same_ignoring_case(*real, expected) ||
           same_ignoring_case(without_trailing_dots(*real), without_trailing_dots(expected));
}

}  // namespace

Opened open_child(HANDLE folder, NameView name, ACCESS_MASK access, ULONG share, Links links, ULONG options) {
    if (name.empty() || name.size() * sizeof(wchar_t) > 0xFFFE) {
        return {Handle{}, ERROR_INVALID_NAME};
    }
    UNICODE_STRING object_name{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                               static_cast<USHORT>(name.size() * sizeof(wchar_t)), const_cast<PWSTR>(name.data())};
    OBJECT_ATTRIBUTES attributes{};
    // Names compare as the Win32 calls compare them: without regard to case.
    InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status_block{};
    HANDLE opened = INVALID_HANDLE_VALUE;
    options |= FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;
    if (links == Links::open_itself) {
        options |= FILE_OPEN_REPARSE_POINT;
    }
    const NTSTATUS status = NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &status_block, nullptr, 0, share,
                                         FILE_OPEN, options, nullptr, 0);
    if (status < 0) {
        return {Handle{}, RtlNtStatusToDosError(status)};
    }
    return {Handle(opened), ERROR_SUCCESS};
}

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

Path parent_of_final_path(std::wstring_view path) {
    constexpr std::wstring_view unc = LR"(\\?\UNC\)";
    std::size_t top = 0;  // the length of the volume's top, with its closing backslash
    if (path.starts_with(unc)) {
        const std::size_t server_end = path.find(L'\\', unc.size());
        const std::size_t share_end = server_end == Path::npos ? Path::npos : path.find(L'\\', server_end + 1);
        top = share_end == Path::npos ? path.size() : share_end + 1;
    } else {
        const std::size_t drive_end = path.find(L'\\', 4);  // after \\?\ and the drive or volume's name
        top = drive_end == Path::npos ? path.size() : drive_end + 1;
    }
    std::wstring_view below = path;
    while (below.size() > top && below.back() == L'\\') {
        below.remove_suffix(1);
    }
    if (below.size() <= top) {
        return Path(path);
    }
    const std::size_t last = below.rfind(L'\\');
    return Path(below.substr(0, last < top ? top : last));  // the top keeps its backslash
}

Opened open_itself(HANDLE folder, NameView name, ACCESS_MASK access, ULONG share, ULONG options,
                   std::optional<ListedAttributes> listed) {
    Opened entry = open_child(folder, name, access | FILE_READ_ATTRIBUTES, share, Links::open_itself, options);
    if (!entry.handle.valid()) {
        return entry;
    }
    if (!listed) {
        listed = listed_as(folder, name);
    }
    if (!listed || !is_entry_itself(entry.handle.get(), folder, name, *listed)) {
        return {Handle{}, ERROR_ACCESS_DENIED};
    }
    return entry;
}

}  // namespace tarvelo::file_tree
