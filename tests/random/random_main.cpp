// SPDX-License-Identifier: GPL-3.0-or-later
// Random cases against an oracle, for every path that deletes or replaces a user's file. Runs the kept
// regression seeds, then fresh cases from --seed (a new one each run when not given) for --seconds.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "random/case_kinds.h"
#include "random/regression_seeds.h"
#include "support/seeded_cases.h"
#include "support/time_zone.h"

namespace {

using namespace tarvelo::random_tests;

struct Kind {
    const char* name;
    std::string (*run)(std::uint64_t seed);
};

// The order says how often each kind comes: the first ones are the cheapest and the most important.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"downloads", downloads_case},
        {"downloads-under-change", downloads_under_change_case},
        {"downloads-unprivileged", downloads_unprivileged_case},
        {"trash", trash_case},
#ifdef TARVELO_RANDOM_CONVERTER
        {"converter", converter_case},
#endif
    };
    return all;
}

int usage() {
    std::fprintf(stderr, "usage: tarvelo_random_tests [--seconds N] [--seed S] [--cases N] [--kind NAME]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<tarvelo::test_support::SeededCaseOptions> options =
        tarvelo::test_support::read_seeded_case_options(argc, argv, 3);
    const std::optional<std::size_t> only =
        options ? tarvelo::test_support::kind_index(kinds(), options->kind) : std::nullopt;
    if (!options || (!options->kind.empty() && !only)) {
        return usage();
    }
    const double seconds = options->seconds;
    const std::uint64_t seed = options->seed;
    // Fixed rules with daylight saving, so that the limit can fall into a missing or a repeated hour.
    const tarvelo::test_support::TimeZone zone("Europe/Madrid");
    std::printf("random tests: seed %llu, %g seconds (replay one case with --seed SEED --cases 1)\n",
                static_cast<unsigned long long>(seed), seconds);
    std::fflush(stdout);

    int failures = 0;
    const auto report = [&](const char* kind, std::uint64_t case_seed, const std::string& failure) {
        if (!failure.empty()) {
            ++failures;
            std::printf("FAILED %s case, seed %llu: %s\n", kind, static_cast<unsigned long long>(case_seed),
                        failure.c_str());
            std::fflush(stdout);
        }
    };
    static const Kind regressions[] = {
        {"downloads-regression", downloads_regression_case},
#ifdef TARVELO_RANDOM_CONVERTER
        {"converter-regression", converter_regression_case},
#endif
    };
    for (const RegressionSeed& kept : REGRESSION_SEEDS) {
        const std::optional<std::size_t> index = tarvelo::test_support::kind_index(kinds(), kept.kind);
        const Kind* kind = index ? &kinds()[*index] : nullptr;
        for (const Kind& regression : regressions) {
            kind = std::string_view(kept.kind) == regression.name ? &regression : kind;
        }
        if (kind != nullptr) {
            report(kind->name, kept.seed, kind->run(kept.seed));
        }
    }

    std::vector<long long> counts(kinds().size(), 0);
    const auto [cases, took] = tarvelo::test_support::run_seeded_cases(
        *options, kinds().size(), only, [&](std::uint64_t case_seed, std::size_t index) {
            const Kind& kind = kinds()[index];
            report(kind.name, case_seed, kind.run(case_seed));
            ++counts[index];
        });
    for (std::size_t i = 0; i < kinds().size(); ++i) {
        std::printf("  %-24s %lld cases\n", kinds()[i].name, counts[i]);
    }
    std::printf("random tests: %lld cases in %.1f s, %.1f cases per second, %d failed (seed %llu)\n", cases, took,
                took > 0 ? static_cast<double>(cases) / took : 0.0, failures, static_cast<unsigned long long>(seed));
    return failures == 0 ? 0 : 1;
}
