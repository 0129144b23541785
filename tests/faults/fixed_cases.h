// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Cases that once failed, written out in full (the generators change, and a seed then makes another case), and
// replayed at the start of every run.
namespace tarvelo::fault_tests {

struct FixedCase {
    const char* name;   ///< what --fixed NAME replays
    const char* kind;   ///< the kind that runs it: converter... or trash...
    std::size_t index;  ///< its number within that kind
    const char* shows;  ///< what went wrong
};

inline constexpr FixedCase FIXED_CASES[] = {
    {"edited-after-reading", "converter", 0, "a source saved again in place after it was read is deleted"},
};

}  // namespace tarvelo::fault_tests
