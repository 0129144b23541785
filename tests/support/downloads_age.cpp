// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/downloads_age.h"

#include <ctime>
#include <limits>

namespace tarvelo::test_support {

bool is_old_download(std::int64_t file_seconds, long file_nanoseconds, std::int64_t now_seconds, long now_nanoseconds) {
    // Written here, not taken from the cleaning code, so that a change of its limit shows.
    constexpr int days_old = 30;
    constexpr std::int64_t clock_edge = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
    if (file_seconds <= -clock_edge) {
        return true;
    }
    if (file_seconds >= clock_edge) {
        return false;
    }
    const time_t file_time = file_seconds;
    const time_t now_time = now_seconds;
    std::tm file{};
    std::tm limit{};
    if (localtime_r(&file_time, &file) == nullptr || localtime_r(&now_time, &limit) == nullptr) {
        return false;
    }
    limit.tm_mday -= days_old;
    // timegm reads the fields as a calendar date with no daylight saving, which normalises the day.
    const std::int64_t file_wall = timegm(&file);
    const std::int64_t limit_wall = timegm(&limit);
    const long file_micro = file_nanoseconds / 1000;
    const long limit_micro = now_nanoseconds / 1000;
    return file_wall < limit_wall || (file_wall == limit_wall && file_micro < limit_micro);
}

}  // namespace tarvelo::test_support
