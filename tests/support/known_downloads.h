// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Windows' Downloads known folder moved as its Location tab moves it: the current user's "User Shell Folders"
// value. Only for a disposable Wine prefix: on a real system this is the user's own setting.
namespace tarvelo::test_support {

/// The value as it stands (unexpanded); nothing when the key holds none.
std::optional<std::wstring> known_downloads_value();

/// Sets the value (to nothing: deletes it); false when the registry refused.
bool set_known_downloads_value(const std::optional<std::wstring>& value);

/// True in the disposable Wine home that scripts/run-under-wine.sh gives a test.
bool in_disposable_wine_home();

/// Held by a process from before it moves the value until the processes that it starts have read it: the suites
/// that run side by side in one Wine prefix share that one value.
class KnownDownloadsLock {
public:
    KnownDownloadsLock();
    ~KnownDownloadsLock() { release(); }
    KnownDownloadsLock(const KnownDownloadsLock&) = delete;
    KnownDownloadsLock& operator=(const KnownDownloadsLock&) = delete;
    void release();

private:
    void* mutex;
};

}  // namespace tarvelo::test_support
