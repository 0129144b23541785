// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/peak_memory.h"

#include <sys/resource.h>

namespace tarvelo::test_support {

long peak_memory_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // Linux counts it in kilobytes
}

}  // namespace tarvelo::test_support
