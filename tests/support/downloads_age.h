// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// When a download counts as old, worked out on the local calendar apart from the code that cleans, so that the
// suites can catch a wrong limit in it.
namespace tarvelo::test_support {

/// Old when the file's local date and time, to the microsecond, lies before the same local time 30 calendar days
/// before now. A time that the clock cannot hold is never old, nor is one in the clock's last whole second at
/// either end (1677 and 2262), which the cleaning code leaves out and which loses nothing.
bool is_old_download(std::int64_t file_seconds, long file_nanoseconds, std::int64_t now_seconds, long now_nanoseconds);

}  // namespace tarvelo::test_support
