// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/windows_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace tarvelo::windows_file {

// Makes the path absolute and prefixes it, so C:/a/b becomes \\?\C:\a\b. If it cannot be made
// absolute, it comes back with backslashes but no prefix, so callers cannot count on one.
std::wstring extended_path(const std::filesystem::path& path) {
    // Separators first: after the \\?\ prefix Windows reads a forward slash as part of a name.
    std::wstring given = path.native();
    std::replace(given.begin(), given.end(), L'/', L'\\');
    if (given.starts_with(LR"(\\?\)")) {
        return given;
    }
    std::error_code error;
    std::wstring full = std::filesystem::absolute(std::filesystem::path(given), error).native();
    if (error || full.empty()) {
        return given;
    }
    std::replace(full.begin(), full.end(), L'/', L'\\');
    if (full.starts_with(LR"(\\?\)")) {
        return full;
    }
    if (full.starts_with(LR"(\\.\)")) {
        return full;  // a device path: left as the caller gave it
    }
    // Must come after the two tests above, whose prefixes also start with two backslashes.
    // Dropping those two turns \\server\share into \\?\UNC\server\share.
    if (full.starts_with(LR"(\\)")) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    return LR"(\\?\)" + full;
}

// Asks for the 128-bit file ID first and falls back to the older 64-bit index where that query
// fails; nothing when both fail.
std::optional<file_tree::FileIdentity> identity_of(HANDLE file) {
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        static_assert(sizeof id.FileId.Identifier == sizeof low + sizeof high);
        std::memcpy(&low, id.FileId.Identifier, sizeof low);
        std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
        return file_tree::FileIdentity{id.VolumeSerialNumber, low, high};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        return std::nullopt;
    }
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined: high 1 and low 2
    // give 0x100000002.
    return file_tree::FileIdentity{info.dwVolumeSerialNumber,
                                   (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
}

// The second code also covers a missing parent folder.
bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace tarvelo::windows_file
