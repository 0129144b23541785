// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/fault_plan.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "faults/fault_kinds.h"

namespace tarvelo::fault_tests {
namespace {

// The call names of each family, as strace knows them: the C library and the code may use either form.
const std::map<std::string, std::string>& families() {
    // A family's whole list goes into both strace's trace= and inject= options, so every spelling
    // of a call is struck alike. The keys have to cover each family name a CallCounts holds, since
    // strace_options and describe look them up with at(), which throws on an unknown one.
    static const std::map<std::string, std::string> all = {
        {"read", "read,pread64,readv"},      {"write", "write,pwrite64,writev"},
        {"fsync", "fsync,fdatasync"},        {"rename", "rename,renameat,renameat2,linkat"},
        {"unlink", "unlink,unlinkat,rmdir"}, {"open", "open,openat"},
    };
    return all;
}

// One flag for the whole process, read by strace_options and describe; main clears it before the
// first case when its probe run reports trouble.
bool& strace_usable() {
    static bool usable = true;
    return usable;
}

}  // namespace

void set_strace_usable(bool usable) {
    strace_usable() = usable;
}

// Draws everything from rng, so the same seed, counts and none_percent give the same fault. Empty
// counts always give no fault, as there is no family to pick from.
Fault random_fault(Rng& rng, const CallCounts& counts, int none_percent) {
    Fault fault;
    const int roll = static_cast<int>(pick(rng, 0, 99));
    if (roll < none_percent || counts.empty()) {
        return fault;
    }
    // Stretches what is left of the roll back over 0 to 99, so the shares below hold whatever
    // none_percent is. With none_percent 20, a roll of 50 becomes 30 * 100 / 80 = 37, a kill at a
    // call. At 100 every roll has already returned, so the division never meets zero.
    const int rest = (roll - none_percent) * 100 / (100 - none_percent);
    fault.kind = rest < 30   ? Fault::Kind::kill_at_moment
                 : rest < 55 ? Fault::Kind::kill_at_call
                             : Fault::Kind::error_at_call;
    fault.per_mille = static_cast<int>(pick(rng, 0, 1000));
    auto family = counts.begin();
    std::advance(family, pick(rng, 0, std::ssize(counts) - 1));
    fault.family = family->first;
    // The clamp keeps the range valid when the estimate is 0: the count is then 1.
    fault.count = static_cast<int>(pick(rng, 1, std::clamp(family->second, 1, 65535)));
    fault.onwards = fault.kind == Fault::Kind::error_at_call && chance(rng, 30);
    fault.error = fault.family == "write" || fault.family == "fsync" ? (chance(rng, 50) ? "ENOSPC" : "EIO") : "EIO";
    return fault;
}

std::vector<std::string> strace_options(const Fault& fault) {
    if ((fault.kind != Fault::Kind::kill_at_call && fault.kind != Fault::Kind::error_at_call) || !strace_usable()) {
        return {};
    }
    const std::string calls = families().at(fault.family);
    const std::string what =
        fault.kind == Fault::Kind::kill_at_call ? std::string("signal=KILL") : "error=" + fault.error;
    // For the third fsync and all later ones failing with EIO, the last option reads
    // inject=fsync,fdatasync:error=EIO:when=3+.
    return {"-e", "trace=" + calls, "-e",
            "inject=" + calls + ":" + what + ":when=" + std::to_string(fault.count) + (fault.onwards ? "+" : "")};
}

std::string describe(const Fault& fault) {
    // A Fault left at its defaults has an empty family, which at() would throw on, hence the check
    // first.
    const std::string call =
        (fault.family.empty() ? "" : "call " + std::to_string(fault.count) + " of " + families().at(fault.family)) +
        (strace_usable() ? "" : " (not struck: strace cannot trace here)");
    switch (fault.kind) {
        case Fault::Kind::none:
            return "none";
        case Fault::Kind::kill_at_moment:
            return "SIGKILL at " + std::to_string(fault.per_mille / 10.0).substr(0, 4) + "% of a clean run's length";
        case Fault::Kind::kill_at_call:
            return "SIGKILL at " + call;
        case Fault::Kind::error_at_call:
            return fault.error + " from " + call + (fault.onwards ? " and every later one" : " alone");
    }
    return {};
}

void tally_fault(const Fault& fault, const ChildResult& result) {
    // A kill landed when the run was killed; an error when strace reports that it injected one.
    switch (fault.kind) {
        case Fault::Kind::none:
            break;
        case Fault::Kind::kill_at_moment:
            tally_struck("SIGKILL at a moment", result.killed);
            break;
        case Fault::Kind::kill_at_call:
            tally_struck("SIGKILL at a call of " + fault.family, result.killed);
            break;
        case Fault::Kind::error_at_call:
            tally_struck(fault.error + " at a call of " + fault.family + (fault.onwards ? " and later" : ""),
                         result.injected > 0);
            break;
    }
    tally(result.killed     ? "first runs killed"
          : result.finished ? "first runs finished with a record"
                            : "first runs ended without a record");
}

void Pace::learn(double seconds, double units) {
    if (units > 0 && seconds > 0) {
        // A moving average: at 0.010 s a unit, a run of 2 s over 100 units (0.020 each) moves the
        // pace to 0.012, so one slow run shifts it only a little.
        per_unit_ = 0.8 * per_unit_ + 0.2 * seconds / units;
    }
}

long long Pace::moment(int per_mille, double units) const {
    // Seconds times a million, over a thousand for the per mille, leaves the factor 1000: 0.01 s *
    // 50 units * 500 * 1000 is 250000 microseconds, half of a 0.5 s run.
    return std::llround(per_unit_ * units * per_mille * 1000.0);
}

void strike(ChildRun& run, const Fault& fault, const Pace& pace, double units) {
    run.strace = strace_options(fault);
    if (fault.kind == Fault::Kind::kill_at_moment) {
        run.kill_after = std::chrono::microseconds(pace.moment(fault.per_mille, units));
    }
}

}  // namespace tarvelo::fault_tests
