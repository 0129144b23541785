// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The kinds of fault case. Each builds its case from the seed alone, runs the child over it with the fault and
// then once more without, and checks both runs against its oracle.
namespace tarvelo::fault_tests {

/// How a case ended: a failure, or why it could not run here, or neither.
struct CaseOutcome {
    std::string failure;
    std::string skipped;
};

/// The converter, sources deleted, in a temporary folder.
CaseOutcome converter_case(std::uint64_t seed);
/// The same on an exFAT volume (no unnamed temporary files, names that ignore case); needs root.
CaseOutcome converter_exfat_case(std::uint64_t seed);
/// The converter on an ext4 volume with little room left; needs root.
CaseOutcome converter_full_disk_case(std::uint64_t seed);
/// The converter on an ext4 volume that is shut down under it, then mounted again; needs root.
CaseOutcome converter_failing_disk_case(std::uint64_t seed);
/// The converter on an ext4 volume whose power goes once the run has ended, the WebP files there or on a second
/// one; needs root.
CaseOutcome converter_power_cut_case(std::uint64_t seed);
/// The converter cases written out in full, by number.
CaseOutcome converter_fixed_case(std::size_t index);

/// Downloads clean, with and without folders.
CaseOutcome downloads_case(std::uint64_t seed);
/// The Downloads cases written out in full, by number.
CaseOutcome downloads_fixed_case(std::size_t index);

/// The home trash and two volume trashes emptied.
CaseOutcome trash_case(std::uint64_t seed);
/// The same with an info file that cannot be removed (immutable), on an ext4 volume; needs root.
CaseOutcome trash_immutable_case(std::uint64_t seed);
/// The trash cases written out in full, by number.
CaseOutcome trash_fixed_case(std::size_t index);

/// Adds to one of the figures printed at the end ("kills", "temporary files left by kills", ...).
void tally(const std::string& what, long long by = 1);

/// Counts a fault drawn for a run, and whether it landed (the call it strikes was made and the fault took
/// effect: a kill killed, an error was injected, a change or a shutdown was made), among the figures printed at
/// the end.
void tally_struck(const std::string& fault, bool landed);

}  // namespace tarvelo::fault_tests
