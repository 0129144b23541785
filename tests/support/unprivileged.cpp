// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/unprivileged.h"

#include <stdexcept>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvelo::test_support {

// Lets a test that runs as root do part of its work as another user: fixtures are handed over
// first, then the body runs in a forked child, whose changes in memory the parent never sees.
bool can_switch_user() {
    return geteuid() == 0;
}

int run_unprivileged(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        // The user ID goes last: once it is given up, the process may no longer change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(unprivileged_id) != 0 || setuid(unprivileged_id) != 0) {
            _exit(255);
        }
        // _exit skips the exit handlers and stream buffers copied from the parent. Only the low
        // eight bits get through, so 256 arrives as 0.
        _exit(body() & 0xFF);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

void give_to_unprivileged(const std::filesystem::path& path) {
    // lchown changes a link itself, not its target.
    if (lchown(path.c_str(), unprivileged_id, unprivileged_id) != 0) {
        throw std::runtime_error("cannot hand over " + path.string());
    }
}

}  // namespace tarvelo::test_support
