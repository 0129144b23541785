// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_time.h"

#include <gtest/gtest.h>

namespace tarvelo::file_tree {
namespace {

using namespace std::chrono;

std::int64_t seconds_of(year_month_day date) {
    return sys_days{date}.time_since_epoch().count() * 86'400LL;
}

// Windows' file times start in 1601 and POSIX ones reach further, beyond the clock's 1677 to 2262: such a time
// keeps its side of every time that the clock holds, which is all that an age rule asks of it.
TEST(FileTimeTest, TimeBeyondTheClockKeepsItsSideOfEveryTimeItHolds) {
    const auto earliest_held = clock_time(seconds_of(year{1678} / 1 / 1), 0);
    const auto latest_held = clock_time(seconds_of(year{2262} / 1 / 1), 0);
    for (const auto date : {year{1601} / 1 / 1, year{1650} / 6 / 1, year{-20000} / 1 / 1}) {
        SCOPED_TRACE(int{date.year()});
        EXPECT_LT(clock_time(seconds_of(date), 0), earliest_held);
    }
    for (const auto date : {year{2263} / 1 / 1, year{30828} / 9 / 14}) {
        SCOPED_TRACE(int{date.year()});
        EXPECT_GT(clock_time(seconds_of(date), 0), latest_held);
    }
    // Inside the range, to the nanosecond.
    EXPECT_EQ(clock_time(seconds_of(year{1970} / 1 / 2), 7), system_clock::time_point(days{1} + nanoseconds{7}));
    EXPECT_EQ(clock_time(-1, 999'999'999), system_clock::time_point(-nanoseconds{1}));
}

}  // namespace
}  // namespace tarvelo::file_tree
