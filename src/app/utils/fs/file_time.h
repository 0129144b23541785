// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tarvelo::file_tree {

/// A file system's time as the clock holds it; nothing when it lies outside what the clock can hold.
std::optional<std::chrono::system_clock::time_point> clock_time(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace tarvelo::file_tree
