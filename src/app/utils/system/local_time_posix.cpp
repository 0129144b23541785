// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/local_time.h"

namespace tarvelo::local_time {

// Uses localtime_r, which fills this call's own tm instead of one shared between threads.
std::optional<std::tm> local_calendar(std::time_t moment) {
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) {
        return std::nullopt;
    }
    return local;
}

}  // namespace tarvelo::local_time
