// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/known_downloads.h"

#include <cstdlib>
#include <string_view>

#include <windows.h>

namespace tarvelo::test_support {
namespace {

// Reads, writes and deletes one string value in the current user's registry, and makes processes
// take turns through a named mutex. Reading and writing take no lock themselves, so a caller must
// hold the lock object around them.
constexpr const wchar_t* shell_folders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const wchar_t* downloads_id = L"{374DE290-123F-4565-9164-39C4925E467B}";

}  // namespace

std::optional<std::wstring> known_downloads_value() {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, shell_folders, downloads_id,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, shell_folders, downloads_id,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value.data(),
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The byte count includes the terminator: "ab" reports 6 bytes, so 3 characters are allocated,
    // and this trims the string back to 2.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

bool set_known_downloads_value(const std::optional<std::wstring>& value) {
    if (!value) {
        const LSTATUS deleted = RegDeleteKeyValueW(HKEY_CURRENT_USER, shell_folders, downloads_id);
        // A value that is already absent counts as deleted, so clearing it twice succeeds.
        return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
    }
    // The registry wants the size in bytes with the terminator: 2 characters give 6.
    const auto bytes = static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t));
    return RegSetKeyValueW(HKEY_CURRENT_USER, shell_folders, downloads_id, REG_EXPAND_SZ, value->c_str(), bytes) ==
           ERROR_SUCCESS;
}

bool in_disposable_wine_home() {
    const char* disposable = std::getenv("TARVELO_DISPOSABLE_RECYCLE_BIN");
    const char* wine_home = std::getenv("TARVELO_WINE_HOME");
    return disposable != nullptr && std::string_view(disposable) == "1" && wine_home != nullptr && *wine_home == '/';
}

KnownDownloadsLock::KnownDownloadsLock() : mutex(CreateMutexW(nullptr, FALSE, L"Local\\tarvelo-known-downloads")) {
    if (mutex != nullptr) {
        // The wait also ends when a holder died without releasing. If the mutex could not be
        // created, the constructor goes on unlocked.
        WaitForSingleObject(mutex, INFINITE);
    }
}

void KnownDownloadsLock::release() {
    if (mutex != nullptr) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        // Makes a second call, such as the destructor's after an early release, do nothing.
        mutex = nullptr;
    }
}

}  // namespace tarvelo::test_support
