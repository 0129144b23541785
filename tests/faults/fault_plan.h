// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <string>
#include <vector>

#include "faults/child_process.h"
#include "support/random_tree.h"

// The faults that strike a child's run from outside: a kill at a moment, or strace's kill or error at the k-th
// call of a family of system calls.
namespace tarvelo::fault_tests {

using test_support::chance;
using test_support::pick;
using test_support::Rng;

/// What goes wrong during a run.
struct Fault {
    enum class Kind { none, kill_at_moment, kill_at_call, error_at_call };
    Kind kind = Kind::none;
    std::string family;    ///< which calls are counted: read, write, fsync, rename, unlink, open
    int count = 0;         ///< the call struck, counted for each call name of the family
    bool onwards = false;  ///< every call from that one on fails too (a disk that stays broken)
    std::string error;     ///< EIO or ENOSPC
    int per_mille = 0;     ///< the kill's moment, in thousandths of a clean run's expected length
};

/// For each family that a path uses, how many of its calls a run of this case makes, roughly: the count struck
/// is drawn up to it.
using CallCounts = std::map<std::string, int>;

/// A fault drawn from the generator: `none_percent` none, the rest a kill at a moment, a kill at a call or an
/// error at a call.
Fault random_fault(Rng& rng, const CallCounts& counts, int none_percent);

/// strace's options for the fault (none when it needs no tracer, or strace cannot trace here).
std::vector<std::string> strace_options(const Fault& fault);

/// Whether strace can trace the child here; when it cannot, the faults that need it strike nothing.
void set_strace_usable(bool usable);

/// The fault in words, as the replay prints it.
std::string describe(const Fault& fault);

/// Counts the fault by its kind and family, and how the run it struck ended, among the figures printed at the end.
void tally_fault(const Fault& fault, const ChildResult& result);

/// The expected length of a clean run, learnt from the runs so far, for the kills at a moment.
class Pace {
public:
    explicit Pace(double seconds_per_unit) : per_unit_(seconds_per_unit) {}
    /// Learns from a whole run of `units` units of work.
    void learn(double seconds, double units);
    /// The moment in microseconds that `per_mille` of a run of `units` units falls on.
    long long moment(int per_mille, double units) const;

private:
    double per_unit_;
};

/// Sets the child's run up to be struck by the fault: strace's options, or the kill at its moment of a run of
/// `units` units of work at the pace given.
void strike(ChildRun& run, const Fault& fault, const Pace& pace, double units);

}  // namespace tarvelo::fault_tests
