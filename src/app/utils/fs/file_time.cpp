// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_time.h"

namespace tarvelo::file_tree {

std::optional<std::chrono::system_clock::time_point> clock_time(std::int64_t seconds, std::int64_t nanoseconds) {
    // The clock counts in a signed 64-bit number of its ticks (nanoseconds here: years 1677 to 2262); a time
    // outside that has no value rather than a wrapped one.
    using namespace std::chrono;
    using Ticks = system_clock::duration;
    constexpr auto latest = duration_cast<std::chrono::seconds>(Ticks::max()).count() - 1;
    constexpr auto earliest = duration_cast<std::chrono::seconds>(Ticks::min()).count() + 1;
    if (seconds > latest || seconds < earliest) {
        return std::nullopt;
    }
    return system_clock::time_point(duration_cast<Ticks>(std::chrono::seconds(seconds)) +
                                    duration_cast<Ticks>(std::chrono::nanoseconds(nanoseconds)));
}

}  // namespace tarvelo::file_tree
