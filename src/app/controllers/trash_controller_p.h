// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "app/controllers/trash_controller.h"

// The Recycle Bin controller's rules over platform calls given by its tests.
namespace tarvelo::trash_controller {

/// Stands in for `trash::recycle_bin_status`.
using StatusQuery = std::function<std::optional<std::pair<std::int64_t, std::int64_t>>()>;
/// Stands in for `trash::empty_recycle_bin`.
using Emptying = std::function<bool()>;

/// The same rules over the given platform calls.
BinStatusRecord get_status(const StatusQuery& query);
EmptyBinRecord empty_bin(const Emptying& empty);

}  // namespace tarvelo::trash_controller
