// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace tarvelo::test_support {

/// Sets the C library's time zone (the TZ variable) for one scope and puts the earlier one back. An empty
/// zone removes TZ, which leaves the C library with the system's own zone.
class TimeZone {
public:
    explicit TimeZone(const char* zone);
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> earlier_;
};

#ifdef _WIN32
/// True when the system's zone is Central European time: one hour east of UTC, summer time from the last
/// Sunday of March to the last Sunday of October. The C library on Windows knows no zone names, so a test
/// that needs real daylight-saving rules takes them from the system (under Wine: from the TZ that it starts with).
bool system_zone_is_central_european();
#endif

}  // namespace tarvelo::test_support
