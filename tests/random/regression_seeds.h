#pragma once

#include <cstdint>

// Cases that once failed, replayed at the start of every run.
namespace tarvelo::random_tests {

struct RegressionSeed {
    const char* kind;
    std::uint64_t seed;
};

inline constexpr RegressionSeed REGRESSION_SEEDS[] = {
    {"downloads", 0},
    // A link to a file dated in the clock's first whole second, in 1677.
    {"downloads", 135868945559096},
};

}  // namespace tarvelo::random_tests
