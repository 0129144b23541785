// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

class QString;

namespace tarvelo::megabytes_text {

/// The shortest decimal form that reads back as `megabytes`, with a full stop and at least one digit
/// after it: 12.5, 0.0, 100.0.
QString shortest(double megabytes);

/// (original - now) bytes in megabytes, rounded half to even to exactly two decimals: 0.12, -0.25,
/// 1024.00, and "-0.00" when `now` is larger by less than half a hundredth.
QString saved(std::uintmax_t original_bytes, std::uintmax_t new_bytes);

}  // namespace tarvelo::megabytes_text
