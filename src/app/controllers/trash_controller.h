// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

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

/// Stands in for `trash::recycle_bin_status`.
using StatusQuery = std::function<std::optional<std::pair<std::int64_t, std::int64_t>>()>;
/// Stands in for `trash::empty_recycle_bin`.
using Emptying = std::function<bool()>;

/// The same rules over the given platform calls.
BinStatusRecord get_status(const StatusQuery& query);
EmptyBinRecord empty_bin(const Emptying& empty);

}  // namespace tarvelo::trash_controller
