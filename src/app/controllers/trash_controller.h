// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

// What the Recycle Bin card reads: the item count and size, and the outcome of an emptying.
namespace tarvelo::trash_controller {

/// Outcome of a status; `items` and `size_mb` are present only when `ok`.
struct BinStatusRecord {
    bool ok = false;
    std::optional<std::int64_t> items;
    std::optional<double> size_mb;  ///< megabytes (2^20 bytes), unrounded; exactly 0 when there are no items
};

/// Outcome of an emptying.
struct EmptyBinRecord {
    bool success = false;
};

/// Asks the Recycle Bin afresh for its item count and size.
BinStatusRecord get_status();

/// Empties the Recycle Bin; blocks until it is done.
EmptyBinRecord empty_bin();

}  // namespace tarvelo::trash_controller
