// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_time.h"

namespace tarvelo::file_tree {

std::chrono::system_clock::time_point clock_time(std::int64_t seconds, std::int64_t nanoseconds) {
    // The clock counts in a signed 64-bit number of its ticks (nanoseconds here: years 1677 to 2262), while
    // Windows' file times reach back to 1601 and POSIX ones further still. A time outside that range is held
    // as the range's nearer end rather than wrapped or dropped: still earlier (or later) than any time that
    // the clock holds, so a file of 1601 is older than every limit, and one of 2300 newer than now.
    using namespace std::chrono;
    using Ticks = system_clock::duration;
    constexpr auto latest = duration_cast<std::chrono::seconds>(Ticks::max()).count() - 1;
    constexpr auto earliest = duration_cast<std::chrono::seconds>(Ticks::min()).count() + 1;
    if (seconds > latest) {
        return system_clock::time_point::max();
    }
    if (seconds < earliest) {
        return system_clock::time_point::min();
    }
    return system_clock::time_point(duration_cast<Ticks>(std::chrono::seconds(seconds)) +
                                    duration_cast<Ticks>(std::chrono::nanoseconds(nanoseconds)));
}

}  // namespace tarvelo::file_tree
