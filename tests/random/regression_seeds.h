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
};

}  // namespace tarvelo::random_tests
