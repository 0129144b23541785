// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/seeded_cases.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

namespace tarvelo::test_support {

namespace {

// Reads the command line of a suite of generated cases and runs the cases one seed after another.
// The parsed options carry the first seed, drawn fresh unless one was given, and a limit by time
// or by count, which the run loop then obeys. A case's kind is the remainder of its seed by the
// number of kinds, so changing that number changes which kind a known seed replays.
std::uint64_t fresh_seed() {
    const std::uint64_t seed = std::random_device{}() ^
                               static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // Short enough to read back and type.
    return seed & 0xffffffffffffULL;
}

}  // namespace

std::optional<SeededCaseOptions> read_seeded_case_options(int argc, char** argv, double default_seconds,
                                                          const std::vector<std::string_view>& extra) {
    SeededCaseOptions options;
    options.seconds = default_seconds;
    options.seed = fresh_seed();
    // `argc` counts the program's name too, so whole pairs make it odd: "--seed 7" gives 3. An
    // even count means an option without its value.
    if (argc % 2 == 0) {
        return std::nullopt;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--seconds") {
            options.seconds = std::strtod(value, nullptr);
        } else if (option == "--seed") {
            options.seed = std::strtoull(value, nullptr, 10);
            options.seed_given = true;
        } else if (option == "--cases") {
            options.case_limit = std::strtoll(value, nullptr, 10);
        } else if (option == "--kind") {
            options.kind = value;
        } else if (std::find(extra.begin(), extra.end(), option) != extra.end()) {
            // The last value wins when an option is repeated, as with the assignments above.
            options.extra.insert_or_assign(std::string(option), value);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

SeededRun run_seeded_cases(const SeededCaseOptions& options, std::size_t kind_count, std::optional<std::size_t> only,
                           const std::function<void(std::uint64_t case_seed, std::size_t kind_index)>& run,
                           const std::function<bool()>& stop) {
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    SeededRun done;
    std::uint64_t next_seed = options.seed;
    // The limit is looked at between cases, so a case that has begun runs to its end, and a case
    // limit of 0 runs none.
    while ((options.case_limit < 0 ? elapsed() < options.seconds : done.cases < options.case_limit) &&
           !(stop && stop())) {
        // With 5 kinds, `only` 2 and a first seed of 11, this skips to 12 and the next case gets
        // 17. `only` must be below `kind_count`, or no seed would match and the loop would not
        // end.
        while (only && next_seed % kind_count != *only) {
            ++next_seed;
        }
        const std::uint64_t case_seed = next_seed++;
        run(case_seed, case_seed % kind_count);
        ++done.cases;
    }
    done.seconds = elapsed();
    return done;
}

}  // namespace tarvelo::test_support
