// SPDX-License-Identifier: GPL-3.0-or-later
// Random cases against an oracle, for every path that deletes or replaces a user's file. Runs the kept
// regression seeds, then fresh cases from --seed (a new one each run when not given) for --seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "random/case_kinds.h"
#include "random/regression_seeds.h"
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

const Kind* kind_named(std::string_view name) {
    for (const Kind& kind : kinds()) {
        if (name == kind.name) {
            return &kind;
        }
    }
    return nullptr;
}

// A case seed picks its kind, so that a seed alone replays a case.
const Kind& kind_of(std::uint64_t seed) {
    return kinds()[seed % kinds().size()];
}

int usage() {
    std::fprintf(stderr, "usage: tarvelo_random_tests [--seconds N] [--seed S] [--cases N] [--kind NAME]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    std::uint64_t seed = std::random_device{}() ^
                         static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    seed &= 0xffffffffffffULL;
    long long case_limit = -1;
    const Kind* only = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--seconds") {
            seconds = std::strtod(argv[i + 1], nullptr);
        } else if (option == "--seed") {
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (option == "--kind") {
            only = kind_named(argv[i + 1]);
            if (only == nullptr) {
                return usage();
            }
        } else if (option == "--cases") {
            case_limit = std::strtoll(argv[i + 1], nullptr, 10);
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0) {
        return usage();
    }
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
        const Kind* kind = kind_named(kept.kind);
        for (const Kind& regression : regressions) {
            kind = std::string_view(kept.kind) == regression.name ? &regression : kind;
        }
        if (kind != nullptr) {
            report(kind->name, kept.seed, kind->run(kept.seed));
        }
    }

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<long long> counts(kinds().size(), 0);
    long long cases = 0;
    std::uint64_t next_seed = seed;
    while (case_limit < 0 ? elapsed() < seconds : cases < case_limit) {
        while (only != nullptr && &kind_of(next_seed) != only) {
            ++next_seed;
        }
        const std::uint64_t case_seed = next_seed++;
        const Kind& kind = kind_of(case_seed);
        report(kind.name, case_seed, kind.run(case_seed));
        ++counts[case_seed % kinds().size()];
        ++cases;
    }
    const double took = elapsed();
    for (std::size_t i = 0; i < kinds().size(); ++i) {
        std::printf("  %-24s %lld cases\n", kinds()[i].name, counts[i]);
    }
    std::printf("random tests: %lld cases in %.1f s, %.1f cases per second, %d failed (seed %llu)\n", cases, took,
                took > 0 ? static_cast<double>(cases) / took : 0.0, failures, static_cast<unsigned long long>(seed));
    return failures == 0 ? 0 : 1;
}
