// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <optional>

// The local clock's calendar, under the local time zone's rules (daylight saving included).
namespace tarvelo::local_time {

/// The local date and time of a moment given in seconds since 1970; nothing when the system cannot convert it.
std::optional<std::tm> local_calendar(std::time_t moment);

}  // namespace tarvelo::local_time
