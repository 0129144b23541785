// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>

namespace tarvelo::test_support {

/// The user and group that `run_unprivileged` switches to ("nobody").
inline constexpr unsigned unprivileged_id = 65534;

/// True when this process may build fixtures for another user and then act as that user (it runs as root).
bool can_switch_user();

/// Runs `body` in a child process as the unprivileged user and answers its result (0 to 255), or -1 when
/// the child could not run. Permissions then stop deletions and listings even where the tests run as root.
int run_unprivileged(const std::function<int()>& body);

/// Hands an entry to the unprivileged user.
void give_to_unprivileged(const std::filesystem::path& path);

}  // namespace tarvelo::test_support
