// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>

namespace tarvelo::phototowebp_view {

/// Runs on the conversion's worker after each count is shown: 0 of all before the first source, then after each.
using ConversionGate = std::function<void(std::size_t handled, std::size_t all)>;

/// For tests: holds the conversions that start from now on at each count, in `gate`, so that a run can be looked at
/// while it stands at a known count; an empty one lets them run freely.
void _use_conversion_gate(ConversionGate gate);

}  // namespace tarvelo::phototowebp_view
