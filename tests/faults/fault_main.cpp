// SPDX-License-Identifier: GPL-3.0-or-later
// Faults injected into every path that deletes files: the converter with its sources deleted, the Downloads
// clean, the trash emptying. Each case runs the path as a child process over a generated tree, strikes it (a
// kill, a failing system call, a source changed under it, a full or failing disk), runs it again cleanly, and
// checks both runs against an oracle of its own. Runs the fixed cases, then fresh cases from --seed (a new one
// each run when not given) for --seconds in all. A seed given replays cases alone: --fixed all adds the fixed ones.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "faults/child_process.h"
#include "faults/fault_kinds.h"
#include "faults/fault_plan.h"
#include "faults/fixed_cases.h"
#include "support/own_mount_table.h"
#include "support/seeded_cases.h"

namespace {

using namespace tarvelo::fault_tests;

struct Kind {
    const char* name;
    CaseOutcome (*run)(std::uint64_t seed);
};

// A case's seed picks its kind, so that a seed alone replays a case.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"converter", converter_case},
        {"downloads", downloads_case},
        {"trash", trash_case},
        {"converter-exfat", converter_exfat_case},
        {"converter-full-disk", converter_full_disk_case},
        {"converter-failing-disk", converter_failing_disk_case},
        {"converter-power-cut", converter_power_cut_case},
        {"trash-immutable", trash_immutable_case},
    };
    return all;
}

std::map<std::string, long long>& figures() {
    static std::map<std::string, long long> all;
    return all;
}

// Each fault: how many runs drew it, and in how many it landed.
std::map<std::string, std::pair<long long, long long>>& struck_figures() {
    static std::map<std::string, std::pair<long long, long long>> all;
    return all;
}

int usage() {
    std::fprintf(stderr,
                 "usage: tarvelo_fault_tests [--seconds N] [--seed S] [--cases N] [--kind NAME] "
                 "[--fixed NAME|all|none] [--stop-at-failure 1]\n");
    return 2;
}

// Runs a case; what the harness itself cannot do (write a picture, make a tree) fails the case with its reason.
template <class Run>
CaseOutcome guarded(const Run& run) {
    try {
        return run();
    } catch (const std::exception& error) {
        return {std::string("the case could not be built or checked: ") + error.what(), {}};
    }
}

}  // namespace

namespace tarvelo::fault_tests {

void tally(const std::string& what, long long by) {
    figures()[what] += by;
}

void tally_struck(const std::string& fault, bool landed) {
    auto& [drawn, took_effect] = struck_figures()[fault];
    ++drawn;
    took_effect += landed ? 1 : 0;
}

}  // namespace tarvelo::fault_tests

int main(int argc, char** argv) {
    std::optional<tarvelo::test_support::SeededCaseOptions> options =
        tarvelo::test_support::read_seeded_case_options(argc, argv, 60, {"--fixed", "--stop-at-failure"});
    const std::optional<std::size_t> only =
        options ? tarvelo::test_support::kind_index(kinds(), options->kind) : std::nullopt;
    if (!options || (!options->kind.empty() && !only)) {
        return usage();
    }
    const double seconds = options->seconds;
    const std::uint64_t seed = options->seed;
    // A seed given replays cases alone, unless the fixed ones are asked for too.
    const auto fixed_option = options->extra.find("--fixed");
    const std::string fixed = fixed_option != options->extra.end() ? fixed_option->second
                              : options->seed_given                ? "none"
                                                                   : "all";
    const bool fixed_known = fixed == "all" || fixed == "none" ||
                             std::any_of(std::begin(FIXED_CASES), std::end(FIXED_CASES),
                                         [&fixed](const FixedCase& c) { return fixed == c.name; });
    if (!fixed_known) {
        std::fprintf(stderr, "no fixed case is named %s (tests/faults/fixed_cases.h)\n", fixed.c_str());
        return usage();
    }
    // The first failure ends the run (the mutant checks need no more than one).
    const bool stop_at_failure =
        options->extra.contains("--stop-at-failure") && options->extra.at("--stop-at-failure") != "0";
    const std::string self = argv[0];
    std::printf("fault tests: seed %llu, %g seconds (replay one case with --seed SEED --cases 1)\n",
                static_cast<unsigned long long>(seed), seconds);
    if (geteuid() != 0) {
        std::printf(
            "not root: the kinds and the fixed cases that mount (exFAT and ext4 volumes, a tmpfs, a bind mount) "
            "are skipped\n");
    }
    // Before any thread starts: a mount table of its own, which no other instance or program lists or holds.
    if (geteuid() == 0) {
        if (const std::string& shared = tarvelo::test_support::use_own_mount_table(); !shared.empty()) {
            std::printf("%s: the volumes mounted here are seen, and may be held, by other programs\n", shared.c_str());
        }
    }
    // strace attaches to a running process, which a container may forbid.
    ChildRun probe;
    probe.arguments = {"downloads", "/nonexistent", "0", "0"};
    probe.strace = {"-e", "trace=none"};
    if (const ChildResult result = run_child(probe); !result.trouble.empty()) {
        set_strace_usable(false);
        std::printf("%s: the faults through strace are left out\n", result.trouble.c_str());
    }
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    int failures = 0;
    std::set<std::string> skipped_kinds;
    // Prints a failure with its replay, or once for each kind why its cases cannot run here.
    const auto report = [&](const std::string& kind, const std::string& what, const std::string& replay,
                            const CaseOutcome& outcome) {
        if (!outcome.skipped.empty()) {
            if (skipped_kinds.insert(kind).second) {
                std::printf("skipped: the %s cases (%s)\n", kind.c_str(), outcome.skipped.c_str());
            }
            return false;
        }
        if (!outcome.failure.empty()) {
            ++failures;
            if (outcome.failure.find("LOST") != std::string::npos) {
                tally("cases that lost a picture");
            }
            std::printf("FAILED %s: %s\n  replay: %s %s\n", what.c_str(), outcome.failure.c_str(), self.c_str(),
                        replay.c_str());
        }
        std::fflush(stdout);
        return true;
    };

    for (const FixedCase& c : FIXED_CASES) {
        if ((fixed != "all" && fixed != c.name) || (stop_at_failure && failures > 0)) {
            continue;
        }
        const std::string_view kind = c.kind;
        const CaseOutcome outcome = guarded([&c, kind] {
            return kind.starts_with("converter")   ? converter_fixed_case(c.index)
                   : kind.starts_with("downloads") ? downloads_fixed_case(c.index)
                                                   : trash_fixed_case(c.index);
        });
        if (report(std::string(c.kind) + " fixed", std::string("fixed case ") + c.name + " (" + c.shows + ")",
                   std::string("--fixed ") + c.name + " --cases 0", outcome)) {
            tally(std::string("fixed cases run"));
        }
    }

    // The time limit counts the fixed cases too.
    options->seconds = std::max(0.0, seconds - elapsed());
    std::map<std::string, long long> counts;
    const long long cases =
        tarvelo::test_support::run_seeded_cases(
            *options, kinds().size(), only,
            [&](std::uint64_t case_seed, std::size_t index) {
                const Kind& kind = kinds()[index];
                if (report(kind.name, std::string(kind.name) + " case, seed " + std::to_string(case_seed),
                           "--seed " + std::to_string(case_seed) + " --cases 1",
                           guarded([&] { return kind.run(case_seed); }))) {
                    ++counts[kind.name];
                }
            },
            [&] { return stop_at_failure && failures > 0; })
            .cases;
    const double took = elapsed();
    for (const Kind& kind : kinds()) {
        std::printf("  %-24s %lld cases\n", kind.name, counts[kind.name]);
    }
    std::printf("  %-72s %6s %7s\n", "faults", "drawn", "landed");
    for (const auto& [fault, count] : struck_figures()) {
        std::printf("    %-70s %6lld %7lld\n", fault.c_str(), count.first, count.second);
    }
    for (const auto& [what, count] : figures()) {
        std::printf("  %-72s %6lld\n", what.c_str(), count);
    }
    long long run = 0;
    for (const auto& [name, count] : counts) {
        run += count;
    }
    std::printf("fault tests: %lld cases run (%lld skipped) in %.1f s, %d failed (seed %llu)\n", run, cases - run, took,
                failures, static_cast<unsigned long long>(seed));
    return failures == 0 ? 0 : 1;
}
