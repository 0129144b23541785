// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/unprivileged.h"

// Windows has no second user to switch to from a test, and Wine enforces no access control lists: the tests
// that need permissions to stop a deletion or a listing skip themselves there.
namespace tarvelo::test_support {

bool can_switch_user() {
    return false;
}

int run_unprivileged(const std::function<int()>& /*body*/) {
    return -1;
}

void give_to_unprivileged(const std::filesystem::path& /*path*/) {}

}  // namespace tarvelo::test_support
