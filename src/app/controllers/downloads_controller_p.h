// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/controllers/downloads_controller.h"

// The Downloads cleaner's pieces below its public functions, for its tests and benchmarks.
namespace tarvelo::downloads_controller {

/// Reads the current time; the public functions read the system clock.
using Clock = std::function<std::chrono::system_clock::time_point()>;

/// The same work on a given folder with a given clock.
DownloadsStatusRecord get_downloads_status(const std::filesystem::path& folder, bool include_folders, const Clock& now);
DownloadsCleanRecord clean_downloads(const std::filesystem::path& folder, bool include_folders, const Clock& now);
DownloadsListing list_downloads(const std::filesystem::path& folder, bool include_folders, const Clock& now);

/// True when `timestamp`, in local wall-clock time, lies strictly before the same wall-clock time
/// DAYS_OLD calendar days ago; nothing when a time cannot be turned into local time.
std::optional<bool> _is_old(std::chrono::system_clock::time_point timestamp, const Clock& now);

/// A byte count in megabytes (2^20 bytes), rounded half-even to two decimals without a floating-point step.
double _megabytes_rounded(std::uintmax_t bytes);

}  // namespace tarvelo::downloads_controller
