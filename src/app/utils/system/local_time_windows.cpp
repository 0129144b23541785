// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/local_time.h"

namespace tarvelo::local_time {
namespace {

// The Gregorian calendar repeats itself every 400 years to the weekday, and the C library applies one set of
// rules for the local zone to every year it converts.
constexpr std::time_t seconds_in_400_years = std::time_t{146'097} * 86'400;

}  // namespace

std::optional<std::tm> local_calendar(std::time_t moment) {
    // The C library refuses moments before 1970: such a moment is converted 400 years later (or 800, …),
    // where every date falls on the same weekday, and the years are taken back.
    int shift_years = 0;
    while (moment < 0) {
        moment += seconds_in_400_years;
        shift_years += 400;
    }
    std::tm local{};
    if (localtime_s(&local, &moment) != 0) {
        return std::nullopt;
    }
    local.tm_year -= shift_years;
    return local;
}

}  // namespace tarvelo::local_time
