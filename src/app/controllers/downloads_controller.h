// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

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

/// How many of the counted entries a listing holds at most: the rest are only counted.
inline constexpr std::size_t LISTED_ENTRIES = 300;

/// One counted entry, as the confirmation shows it.
struct DownloadsEntry {
    std::filesystem::path name;
    bool folder = false;
    double size_mb = 0;  ///< a folder's: of all its files; rounded as the status's
    /// Nothing when the platform could not tell it or the clock cannot hold it (before 1677, after 2262).
    std::optional<std::chrono::system_clock::time_point> modified;
};

/// A status with the first LISTED_ENTRIES entries that it counted, in the folder's listing order.
struct DownloadsListing {
    DownloadsStatusRecord status;
    std::vector<DownloadsEntry> entries;  ///< empty unless `status.ok`
};

/// The status, with what it counted; changes nothing on disk. The clean decides again entry by entry.
DownloadsListing list_downloads(bool include_folders = false);

/// Deletes the old top-level entries of the Downloads folder; the first failure ends it.
DownloadsCleanRecord clean_downloads(bool include_folders = false);

}  // namespace tarvelo::downloads_controller
