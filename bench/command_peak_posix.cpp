// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_peak.h"

#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks, runs the command in the child, and takes both its exit status and its peak memory from a
// single wait4 call.
int run_and_print_peak(char** command) {
    const pid_t child = fork();
    if (child < 0) {
        return 2;
    }
    if (child == 0) {
        execvp(command[0], command);
        // _exit leaves stdio buffers copied from the parent unflushed.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        return 2;
    }
    std::printf("%ld\n", usage.ru_maxrss);  // Linux counts it in KiB
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
