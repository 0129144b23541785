// SPDX-License-Identifier: GPL-3.0-or-later
// Faults injected into every path that deletes files: the converter with its sources deleted, the Downloads
// clean, the trash emptying. Each case runs the path as a child process over a generated tree, strikes it (a
// kill, a failing system call, a source changed under it, a full or failing disk), runs it again cleanly, and
// checks both runs against an oracle of its own. Runs the fixed cases, then fresh cases from --seed (a new one
// each run when not given) for --seconds in all. A seed given replays cases alone: --fixed all adds the fixed ones.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "faults/child_process.h"
#include "faults/fault_kinds.h"
#include "faults/fault_plan.h"
#include "faults/fixed_cases.h"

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
        {"trash-immutable", trash_immutable_case},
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

std::map<std::string, long long>& figures() {
    static std::map<std::string, long long> all;
    return all;
}

int usage() {
    std::fprintf(stderr,
                 "usage: tarvelo_fault_tests [--seconds N] [--seed S] [--cases N] [--kind NAME] "
                 "[--fixed NAME|all|none]\n");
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

}  // namespace tarvelo::fault_tests

int main(int argc, char** argv) {
    double seconds = 60;
    std::uint64_t seed = std::random_device{}() ^
                         static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    seed &= 0xffffffffffffULL;
    long long case_limit = -1;
    const Kind* only = nullptr;
    std::string fixed = "all";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--seconds") {
            seconds = std::strtod(argv[i + 1], nullptr);
        } else if (option == "--seed") {
            seed = std::strtoull(argv[i + 1], nullptr, 10);
            fixed = "none";
        } else if (option == "--kind") {
            only = kind_named(argv[i + 1]);
            if (only == nullptr) {
                return usage();
            }
        } else if (option == "--cases") {
            case_limit = std::strtoll(argv[i + 1], nullptr, 10);
        } else if (option == "--fixed") {
            fixed = argv[i + 1];
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0) {
        return usage();
    }
    const bool fixed_known = fixed == "all" || fixed == "none" ||
                             std::any_of(std::begin(FIXED_CASES), std::end(FIXED_CASES),
                                         [&fixed](const FixedCase& c) { return fixed == c.name; });
    if (!fixed_known) {
        std::fprintf(stderr, "no fixed case is named %s (tests/faults/fixed_cases.h)\n", fixed.c_str());
        return usage();
    }
    const std::string self = argv[0];
    std::printf("fault tests: seed %llu, %g seconds (replay one case with --seed SEED --cases 1)\n",
                static_cast<unsigned long long>(seed), seconds);
    if (geteuid() != 0) {
        std::printf("not root: the kinds that mount a volume (exFAT, ext4) and the fixed cases on them are skipped\n");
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
        if (fixed != "all" && fixed != c.name) {
            continue;
        }
        const bool converter = std::string_view(c.kind).starts_with("converter");
        const CaseOutcome outcome =
            guarded([&c, converter] { return converter ? converter_fixed_case(c.index) : trash_fixed_case(c.index); });
        if (report(std::string(c.kind) + " fixed", std::string("fixed case ") + c.name + " (" + c.shows + ")",
                   std::string("--fixed ") + c.name + " --cases 0", outcome)) {
            tally(std::string("fixed cases run"));
        }
    }

    std::map<std::string, long long> counts;
    long long cases = 0;
    std::uint64_t next_seed = seed;
    while (case_limit < 0 ? elapsed() < seconds : cases < case_limit) {
        while (only != nullptr && &kinds()[next_seed % kinds().size()] != only) {
            ++next_seed;
        }
        const std::uint64_t case_seed = next_seed++;
        const Kind& kind = kinds()[case_seed % kinds().size()];
        if (report(kind.name, std::string(kind.name) + " case, seed " + std::to_string(case_seed),
                   "--seed " + std::to_string(case_seed) + " --cases 1",
                   guarded([&] { return kind.run(case_seed); }))) {
            ++counts[kind.name];
        }
        ++cases;
    }
    const double took = elapsed();
    for (const Kind& kind : kinds()) {
        std::printf("  %-24s %lld cases\n", kind.name, counts[kind.name]);
    }
    for (const auto& [what, count] : figures()) {
        std::printf("  %-48s %lld\n", what.c_str(), count);
    }
    long long run = 0;
    for (const auto& [name, count] : counts) {
        run += count;
    }
    std::printf("fault tests: %lld cases run (%lld skipped) in %.1f s, %d failed (seed %llu)\n", run, cases - run, took,
                failures, static_cast<unsigned long long>(seed));
    return failures == 0 ? 0 : 1;
}
