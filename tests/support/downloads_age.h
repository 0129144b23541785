// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// When a download counts as old, worked out on the local calendar apart from the code that cleans, so that the
// suites can catch a wrong limit in it.
namespace tarvelo::test_support {

/// Old when the file's local date and time, to the microsecond, lies before the same local time 30 calendar days
/// before now. A time before what the clock can hold (1677, Windows' 1601 among them) is old; one after it (2262)
/// never is, as a time in the future.
bool is_old_download(std::int64_t file_seconds, long file_nanoseconds, std::int64_t now_seconds, long now_nanoseconds);

}  // namespace tarvelo::test_support
