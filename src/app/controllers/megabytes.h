// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Sizes in megabytes (2^20 bytes), as every figure of the app gives them.
namespace tarvelo::megabytes {

/// A byte count in hundredths of a megabyte, rounded to the nearest one, an exact half to the even one.
std::uintmax_t hundredths(std::uintmax_t bytes);

}  // namespace tarvelo::megabytes
