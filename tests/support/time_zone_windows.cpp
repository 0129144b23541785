// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/time_zone.h"

#include <cstdlib>
#include <ctime>

#include <windows.h>

namespace tarvelo::test_support {

TimeZone::TimeZone(const char* zone) {
    if (const char* current = std::getenv("TZ")) {
        earlier_ = current;
    }
    _putenv_s("TZ", zone);  // an empty value removes the variable
    _tzset();
}

TimeZone::~TimeZone() {
    _putenv_s("TZ", earlier_ ? earlier_->c_str() : "");
    _tzset();
}

bool system_zone_is_central_european() {
    TIME_ZONE_INFORMATION zone{};
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) {
        return false;
    }
    // wDay 5 names the last such weekday of the month; wDayOfWeek 0 is Sunday.
    const auto last_sunday_of = [](const SYSTEMTIME& change, WORD month, WORD hour) {
        return change.wYear == 0 && change.wMonth == month && change.wDay == 5 && change.wDayOfWeek == 0 &&
               change.wHour == hour;
    };
    return zone.Bias == -60 && zone.StandardBias == 0 && zone.DaylightBias == -60 &&
           last_sunday_of(zone.DaylightDate, 3, 2) && last_sunday_of(zone.StandardDate, 10, 3);
}

}  // namespace tarvelo::test_support
