// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/trash_controller.h"

#include "app/controllers/trash_controller_p.h"

#include "app/utils/trash.h"

namespace tarvelo::trash_controller {

BinStatusRecord get_status(const StatusQuery& query) {
    const auto status = query();
    if (!status) {
        return {};
    }
    const auto [items, bytes] = *status;
    if (items == 0) {
        // Whatever total may come beside a count of none, an empty bin takes no room.
        return {true, 0, 0.0};
    }
    constexpr double megabyte = 1024.0 * 1024.0;
    return {true, items, static_cast<double>(bytes) / megabyte};
}

EmptyBinRecord empty_bin(const Emptying& empty) {
    return {empty()};
}

BinStatusRecord get_status() {
    return get_status(trash::recycle_bin_status);
}

EmptyBinRecord empty_bin() {
    return empty_bin(trash::empty_recycle_bin);
}

}  // namespace tarvelo::trash_controller
