// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// Which entries of the user's Downloads folder are old, how many and how large they are, and their deletion.
namespace tarvelo::downloads_controller {

/// Age limit in days; the card's texts take their number from here so that rule and texts agree.
inline constexpr int DAYS_OLD = 30;

/// Read at start-up: the folder that the platform names the user's Downloads (xdg-user-dirs, Windows' known
/// folder), else the home folder with "Downloads" appended; empty when neither is found.
extern const std::filesystem::path DOWNLOADS_PATH;

/// Outcome of a status; `count` and `size_mb` are present only when `ok`.
struct DownloadsStatusRecord {
    bool ok = false;
    std::optional<std::int64_t> count;
    std::optional<double> size_mb;  ///< megabytes, rounded half-even to two decimals
};

/// Outcome of a clean; `deleted` is present only when `ok`.
struct DownloadsCleanRecord {
    bool ok = false;
    std::optional<std::int64_t> deleted;
};

/// Counts the old top-level entries of the Downloads folder and their size; changes nothing on disk.
DownloadsStatusRecord get_downloads_status(bool include_folders = false);

/// Deletes the old top-level entries of the Downloads folder; the first failure ends it.
DownloadsCleanRecord clean_downloads(bool include_folders = false);

}  // namespace tarvelo::downloads_controller
