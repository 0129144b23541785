// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "support/tree_snapshot.h"

// The rule that every cleaning path keeps: what it was not asked to remove stays exactly as it was.
namespace tarvelo::fault_tests {

/// The first difference between two snapshots of one tree, leaving out the entries given and what lies below
/// them (which the run may remove, wholly or in part); empty when there is none.
std::string unchanged_outside(const test_support::Snapshot& before, const test_support::Snapshot& after,
                              const std::vector<std::string>& removable);

}  // namespace tarvelo::fault_tests
