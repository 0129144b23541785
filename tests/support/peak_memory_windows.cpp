// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/peak_memory.h"

// windows.h first: psapi.h relies on what it declares.
#include <windows.h>

#include <psapi.h>

namespace tarvelo::test_support {

long peak_memory_megabytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return 0;
    }
    return static_cast<long>(counters.PeakWorkingSetSize / (1024 * 1024));
}

}  // namespace tarvelo::test_support
