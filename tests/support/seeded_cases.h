// SPDX-License-Identifier: GPL-3.0-or-later
// The loop shared by the suites of generated cases: their command-line options, and fresh cases run one seed
// after another, where a case's seed picks its kind so that a seed alone replays a case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::test_support {

struct SeededCaseOptions {
    double seconds = 0;
    std::uint64_t seed = 0;  // a fresh one unless --seed gave it
    bool seed_given = false;
    long long case_limit = -1;  // --cases; below zero, cases run until `seconds` have passed
    std::string kind;           // --kind; empty for every kind
    std::map<std::string, std::string, std::less<>> extra;  // the suite's own options, by name
};

/// The index of the kind named `name` among `kinds` (records with a `name`), if one is.
template <class Kind>
std::optional<std::size_t> kind_index(const std::vector<Kind>& kinds, std::string_view name) {
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (name == kinds[i].name) {
            return i;
        }
    }
    return std::nullopt;
}

// Reads "--seconds N", "--seed S", "--cases N", "--kind NAME" and the suite's own options named in `extra`
// (each with one value); nothing when anything else is given.
std::optional<SeededCaseOptions> read_seeded_case_options(int argc, char** argv, double default_seconds,
                                                          const std::vector<std::string_view>& extra = {});

// Runs fresh cases from options.seed: `run(case_seed, kind_index)` with kind_index = case_seed % kind_count,
// only the kind `only` when given, until the limit or until `stop` answers true. Answers how many cases ran and
// how long that took.
struct SeededRun {
    long long cases = 0;
    double seconds = 0;
};
SeededRun run_seeded_cases(const SeededCaseOptions& options, std::size_t kind_count, std::optional<std::size_t> only,
                           const std::function<void(std::uint64_t case_seed, std::size_t kind_index)>& run,
                           const std::function<bool()>& stop = {});

}  // namespace tarvelo::test_support
