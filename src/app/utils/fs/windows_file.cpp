// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/windows_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/utils/fs/windows_file_p.h"

namespace tarvelo::windows_file {

namespace {

PauseBetweenTries& pause_between_tries() {
    static PauseBetweenTries pause;
    return pause;
}

bool is_separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// A drive's root and what follows it ("C:\…"), as the dialogs give paths.
bool starts_at_drive_root(std::wstring_view path) {
    return path.size() >= 3 && path[1] == L':' && is_separator(path[2]) &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

// The names of a path after its root, each as it stands: "." and ".." resolved, empty names (doubled
// separators) dropped, and nothing else changed; the path ends in a separator when it did.
std::wstring joined_names(std::wstring_view rest) {
    std::vector<std::wstring_view> names;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !is_separator(rest[end])) {
            ++end;
        }
        const std::wstring_view name = rest.substr(start, end - start);
        if (name == L"..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != L".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::wstring joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        joined.append(i == 0 ? L"" : L"\\").append(names[i]);
    }
    if (!rest.empty() && is_separator(rest.back()) && !joined.empty()) {
        joined.push_back(L'\\');
    }
    return joined;
}

}  // namespace

std::wstring extended_path(const std::filesystem::path& path) {
    // After the \\?\ prefix Windows reads every character as part of a name: the path is made absolute and
    // its separators backslashes here, without GetFullPathNameW, which would drop a trailing dot or space from
    // a name and read a device name such as CON into it.
    std::wstring_view given = path.native();
    if (given.starts_with(LR"(\\?\)") || given.starts_with(LR"(\\?/)")) {
        std::wstring same(given);
        std::replace(same.begin(), same.end(), L'/', L'\\');
        return same;
    }
    if (starts_at_drive_root(given)) {
        return LR"(\\?\)" + std::wstring(given.substr(0, 2)) + L'\\' + joined_names(given.substr(3));
    }
    if (given.size() > 2 && is_separator(given[0]) && is_separator(given[1])) {
        // \\server\share\… and the device namespace \\.\C:\…: Windows resolves "." and ".." below the share or
        // the device, which stay, as the root of the path.
        const bool device = given[2] == L'.' && given.size() > 3 && is_separator(given[3]);
        if (device || (given[2] != L'.' && given[2] != L'?')) {
            const std::wstring_view rest = given.substr(device ? 4 : 2);
            std::size_t root_names = device ? 1 : 2;
            std::size_t root_end = 0;
            while (root_names > 0 && root_end < rest.size()) {
                while (root_end < rest.size() && !is_separator(rest[root_end])) {
                    ++root_end;
                }
                if (--root_names > 0 && root_end < rest.size()) {
                    ++root_end;
                }
            }
            std::wstring root(rest.substr(0, root_end));
            std::replace(root.begin(), root.end(), L'/', L'\\');
            const std::wstring names = joined_names(rest.substr(std::min(root_end + 1, rest.size())));
            const std::wstring start = device ? LR"(\\?\)" : LR"(\\?\UNC\)";
            if (names.empty() && root_end >= rest.size()) {
                return start + root;
            }
            return start + root + L'\\' + names;
        }
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error || absolute.empty() || absolute.native() == given) {
        std::wstring same(given);
        std::replace(same.begin(), same.end(), L'/', L'\\');
        return same;  // a device path, or one that cannot be made absolute: left as it is
    }
    return extended_path(absolute);
}

std::wstring child_path(const std::filesystem::path& folder, std::wstring_view name) {
    std::wstring path = extended_path(folder);
    if (path.empty() || path.back() != L'\\') {
        path.push_back(L'\\');
    }
    return path.append(name);
}

std::optional<file_tree::FileIdentity> identity_of(HANDLE file) {
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        static_assert(sizeof id.FileId.Identifier == sizeof low + sizeof high);
        std::memcpy(&low, id.FileId.Identifier, sizeof low);
        std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
        if (low != 0 || high != 0) {
            return file_tree::FileIdentity{id.VolumeSerialNumber, low, high};
        }
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        return std::nullopt;
    }
    return file_tree::FileIdentity{info.dwVolumeSerialNumber,
                                   (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
}

DWORD retry_while_locked(const std::function<DWORD()>& attempt, BriefLocks locks) {
    constexpr int tries = 5;
    for (int tried = 1;; ++tried) {
        const DWORD error = attempt();
        const bool brief = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                           (locks == BriefLocks::or_access_denied && error == ERROR_ACCESS_DENIED);
        if (!brief || tried == tries) {
            return error;
        }
        if (const auto& pause = pause_between_tries()) {
            pause(tried);
        } else {
            Sleep(DWORD{20} << (tried - 1));  // 20, 40, 80 and 160 ms
        }
    }
}

void set_pause_between_tries(PauseBetweenTries pause) {
    pause_between_tries() = std::move(pause);
}

bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool same_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

namespace {

constexpr std::size_t largest_call = std::size_t{1} << 30;

DWORD call_size(std::size_t left) {
    return static_cast<DWORD>(left > largest_call ? largest_call : left);
}

}  // namespace

bool read_exactly(HANDLE file, char* data, std::size_t size) {
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(file, data, call_size(size), &got, nullptr) || got == 0) {
            return false;
        }
        data += got;
        size -= got;
    }
    return true;
}

bool write_exactly(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, call_size(size), &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace tarvelo::windows_file
