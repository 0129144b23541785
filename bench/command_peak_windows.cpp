// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_peak.h"

#include <cstdio>
#include <string>

// windows.h first: psapi.h relies on what it declares.
#include <windows.h>

#include <psapi.h>

// Joins the arguments into one quoted command line, starts it, waits for it to end, then reads its
// peak memory and exit status.
int run_and_print_peak(char** command) {
    // The arguments are plain file names and numbers here: quoted, never escaped.
    std::string line;
    for (char** argument = command; *argument != nullptr; ++argument) {
        // Arguments tool and a.png become "tool" "a.png": only the first goes without a leading
        // space.
        line += (line.empty() ? "\"" : " \"") + std::string(*argument) + "\"";
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        return 2;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    DWORD status = 2;
    // Read after the wait, when the peak is final, and before CloseHandle: the open handle keeps
    // the ended process's counters available.
    const bool measured = GetProcessMemoryInfo(child.hProcess, &counters, sizeof(counters));
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (!measured) {
        return 2;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(counters.PeakWorkingSetSize / 1024));
    return static_cast<int>(status);
}
