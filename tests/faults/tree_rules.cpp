// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/tree_rules.h"

#include <algorithm>

namespace tarvelo::fault_tests {
namespace {

// Both checks filter the two snapshots with one list of paths and hand the filtered pair to
// first_difference, so only entries that the rule covers can be reported. One filter drops what
// lies at or below the listed paths, the other keeps nothing else. An empty list therefore
// compares whole trees in the first check and two empty snapshots in the second.
test_support::Snapshot without(const test_support::Snapshot& snapshot, const std::vector<std::string>& removable) {
    test_support::Snapshot kept;
    for (const auto& seen : snapshot) {
        const std::string& path = seen.first;
        // With data/Trash/files/item9 listed, item9/n10 goes too, while data/Trash/files itself is
        // still compared.
        const bool below = std::any_of(removable.begin(), removable.end(),
                                       [&path](const std::string& top) { return test_support::is_within(path, top); });
        if (!below) {
            kept.insert(seen);
        }
    }
    return kept;
}

test_support::Snapshot within(const test_support::Snapshot& snapshot, const std::vector<std::string>& kept) {
    test_support::Snapshot part;
    for (const auto& seen : snapshot) {
        const std::string& path = seen.first;
        if (std::any_of(kept.begin(), kept.end(),
                        [&path](const std::string& top) { return test_support::is_within(path, top); })) {
            part.insert(seen);
        }
    }
    return part;
}

}  // namespace

std::string unchanged_outside(const test_support::Snapshot& before, const test_support::Snapshot& after,
                              const std::vector<std::string>& removable) {
    return test_support::first_difference(without(before, removable), without(after, removable));
}

std::string unchanged_within(const test_support::Snapshot& before, const test_support::Snapshot& after,
                             const std::vector<std::string>& kept) {
    return test_support::first_difference(within(before, kept), within(after, kept));
}

std::vector<std::string> mounted_paths(const std::vector<test_support::Node>& nodes) {
    std::vector<std::string> paths;
    for (const test_support::Node& node : nodes) {
        // Where mounting is impossible the node is a plain folder, which may go with its item:
        // listing it as kept would fail a correct run.
        if (node.kind == test_support::Node::Kind::mount && test_support::can_mount()) {
            paths.push_back(node.path);
        }
    }
    return paths;
}

}  // namespace tarvelo::fault_tests
