// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/megabytes.h"

namespace tarvelo::megabytes {

std::uintmax_t hundredths(std::uintmax_t bytes) {
    // Integer arithmetic throughout: a double would already have rounded the quotient before the rounding
    // to hundredths, and the halves that must go to even are exact binary fractions of a megabyte.
    constexpr std::uintmax_t shift = 20;
    constexpr std::uintmax_t fraction_mask = (std::uintmax_t{1} << shift) - 1;
    const std::uintmax_t scaled_fraction = (bytes & fraction_mask) * 100;  // below 100 * 2^20
    std::uintmax_t rounded = (bytes >> shift) * 100 + (scaled_fraction >> shift);
    const std::uintmax_t remainder = scaled_fraction & fraction_mask;
    const std::uintmax_t half = std::uintmax_t{1} << (shift - 1);
    if (remainder > half || (remainder == half && rounded % 2 == 1)) {
        ++rounded;
    }
    return rounded;
}

}  // namespace tarvelo::megabytes
