// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

namespace tarvelo::file_tree {

/// A file system's time as the clock holds it; one beyond what the clock can hold becomes the clock's nearest end.
std::chrono::system_clock::time_point clock_time(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace tarvelo::file_tree
