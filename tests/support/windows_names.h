// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "app/utils/fs/windows_file.h"

// Trees with the names that Win32 rewrites in a plain path (a trailing dot or space, a device name), made and
// looked at through extended paths, which keep every name as written.
namespace tarvelo::test_support {

/// The path with forward slashes, as Qt's dialogs answer on Windows too.
inline std::wstring slashed(std::wstring path) {
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

inline void make_folder_as_named(const std::wstring& path) {
    ASSERT_TRUE(CreateDirectoryW(windows_file::extended_path(path).c_str(), nullptr)) << GetLastError();
}

inline void make_file_as_named(const std::wstring& path, const std::string& bytes = "x") {
    const HANDLE file = CreateFileW(windows_file::extended_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size());
    CloseHandle(file);
}

inline bool exists_as_named(const std::wstring& path) {
    return GetFileAttributesW(windows_file::extended_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tarvelo::test_support
