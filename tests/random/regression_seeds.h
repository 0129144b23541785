// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Cases that once failed, replayed at the start of every run.
namespace tarvelo::random_tests {

struct RegressionSeed {
    const char* kind;
    std::uint64_t seed;
};

// Each names a kind and the case's seed, or for the kinds that end in "-regression" the number of a case
// written out in full (the generators change, and a seed then makes another tree).
inline constexpr RegressionSeed REGRESSION_SEEDS[] = {
    {"downloads-regression", 0},  // files in the clock's first and last whole seconds
    {"downloads-regression", 1},  // a link into a folder that a writer keeps
#ifdef TARVELO_RANDOM_CONVERTER
    {"converter-regression", 0},  // a BMP whose pixel data starts past its end
    {"converter-regression", 1},  // names that meet on exFAT when case is ignored
    {"converter-regression", 2},  // a WebP file of the same bytes as one that two sources shared
    {"converter-regression", 3},  // a noisy GIF that libwebp's methods code several dB apart
#endif
};

}  // namespace tarvelo::random_tests
