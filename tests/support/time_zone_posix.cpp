// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/time_zone.h"

#include <cstdlib>
#include <ctime>

namespace tarvelo::test_support {

// Swaps the process-wide TZ for one scope, with tzset after each change so that the C library
// takes it up; nested scopes must end in reverse order.
TimeZone::TimeZone(const char* zone) {
    if (const char* current = std::getenv("TZ")) {
        earlier_ = current;
    }
    if (*zone == '\0') {
        unsetenv("TZ");
    } else {
        setenv("TZ", zone, 1);
    }
    tzset();
}

TimeZone::~TimeZone() {
    // A TZ that was set but empty is put back as empty, not removed.
    if (earlier_) {
        setenv("TZ", earlier_->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace tarvelo::test_support
