// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "support/random_tree.h"
#include "support/tree_snapshot.h"

// The rule that every cleaning path keeps: what it was not asked to remove stays exactly as it was.
namespace tarvelo::fault_tests {

/// The first difference between two snapshots of one tree, leaving out the entries given and what lies below
/// them (which the run may remove, wholly or in part); empty when there is none.
std::string unchanged_outside(const test_support::Snapshot& before, const test_support::Snapshot& after,
                              const std::vector<std::string>& removable);

/// The first difference at or below any of `kept` (which the run must leave exactly as they were, whatever it may
/// remove around them); empty when there is none.
std::string unchanged_within(const test_support::Snapshot& before, const test_support::Snapshot& after,
                             const std::vector<std::string>& kept);

/// The paths of the mounts among the nodes, when this process can mount (else they are plain folders).
std::vector<std::string> mounted_paths(const std::vector<test_support::Node>& nodes);

}  // namespace tarvelo::fault_tests
