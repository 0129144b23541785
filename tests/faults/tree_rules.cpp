// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/tree_rules.h"

#include <algorithm>

namespace tarvelo::fault_tests {
namespace {

test_support::Snapshot without(const test_support::Snapshot& snapshot, const std::vector<std::string>& removable) {
    test_support::Snapshot kept;
    for (const auto& seen : snapshot) {
        const std::string& path = seen.first;
        const bool below = std::any_of(removable.begin(), removable.end(),
                                       [&path](const std::string& top) { return test_support::is_within(path, top); });
        if (!below) {
            kept.insert(seen);
        }
    }
    return kept;
}

}  // namespace

std::string unchanged_outside(const test_support::Snapshot& before, const test_support::Snapshot& after,
                              const std::vector<std::string>& removable) {
    return test_support::first_difference(without(before, removable), without(after, removable));
}

}  // namespace tarvelo::fault_tests
