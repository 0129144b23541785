#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/controllers/folder_access.h"

// Which entries of the user's Downloads folder are old, how many and how large they are, and their deletion.
namespace tarvelo::downloads_controller {

/// Age limit in days; the card's texts take their number from here so that rule and texts agree.
inline constexpr int DAYS_OLD = 30;

/// The home folder read at start-up with "Downloads" appended; empty when no home folder could be found.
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

/// Reads the current time; the public functions read the system clock.
using Clock = std::function<std::chrono::system_clock::time_point()>;

/// The same work on a given folder with a given clock.
DownloadsStatusRecord get_downloads_status(const std::filesystem::path& folder, bool include_folders, const Clock& now);
DownloadsCleanRecord clean_downloads(const std::filesystem::path& folder, bool include_folders, const Clock& now);

/// True when `timestamp`, in local wall-clock time, lies strictly before the same wall-clock time
/// DAYS_OLD calendar days ago; nothing when a time cannot be turned into local time.
std::optional<bool> _is_old(std::chrono::system_clock::time_point timestamp, const Clock& now);

/// The folder rule: true when every file at any depth below `name` is old; a tree without files is old,
/// and any failure to read the tree makes it not old.
bool _folder_is_old(const folder_access::Folder& parent, const folder_access::Name& name, const Clock& now);

/// The folder rule and the tree's size in one walk: the total bytes of its files when the folder is old,
/// nothing when it is not.
std::optional<std::uintmax_t> _old_folder_size(const folder_access::Folder& parent, const folder_access::Name& name,
                                               const Clock& now);

/// A byte count in megabytes (2^20 bytes), rounded half-even to two decimals without a floating-point step.
double _megabytes_rounded(std::uintmax_t bytes);

}  // namespace tarvelo::downloads_controller
