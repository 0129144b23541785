// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs tarvelo_fault_child and strikes it while it works: strace's injections, a kill at a moment, a change
// made by another thread. Tells whether it finished, and what it printed.
namespace tarvelo::fault_tests {

/// One run of the child and what strikes it.
struct ChildRun {
    std::vector<std::string> arguments;                   ///< after the child's name
    std::vector<std::string> environment;                 ///< NAME=value, added to this process's own
    std::vector<std::string> strace;                      ///< strace's options (-e inject=...); empty: not traced
    std::optional<std::chrono::microseconds> kill_after;  ///< SIGKILL this long after the work starts
    /// Runs on a thread of its own from the start of the work; `ended` turns true when the child has ended.
    std::function<void(const std::atomic<bool>& ended)> meanwhile;
    /// FIFOs that the child may be stuck opening: opened for writing once it is, so that it goes on.
    std::vector<std::filesystem::path> fifos;
};

/// How a run ended.
struct ChildResult {
    bool finished = false;           ///< exited by itself with status 0 after its whole record
    bool killed = false;             ///< ended by SIGKILL
    std::vector<std::string> lines;  ///< what it printed after "ready", without "done"
    bool stuck_on_fifo = false;      ///< was seen waiting in the opening of a FIFO
    double seconds = 0;              ///< from the start of the work to the child's end
    int injected = 0;                ///< calls that strace struck (its trace's "(INJECTED)" lines)
    std::string trouble;             ///< why the child or strace could not run at all
};

/// Runs the child to its end.
ChildResult run_child(const ChildRun& run);

/// The value of a record's line "NAME<TAB>value", or nothing.
std::optional<std::string> field(const ChildResult& result, const std::string& name);

/// The values of every line "NAME<TAB>value".
std::vector<std::string> fields(const ChildResult& result, const std::string& name);

}  // namespace tarvelo::fault_tests
