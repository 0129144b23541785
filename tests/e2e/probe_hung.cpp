// SPDX-License-Identifier: GPL-3.0-or-later
// Asks a window over and over whether it answers, as Windows does before it greys a window out as "No responde":
// SendMessageTimeout(WM_NULL) with SMTO_ABORTIFHUNG, each within a second. Finds the shown top-level window titled
// TITLE, says "probing" on its standard output, and probes until the file STOP exists; names each probe that
// timed out, and each that took more than a quarter of a second, then says how many probes were made and how long
// the slowest took, and ends with status 1 if any timed out.
//   probe_hung.exe TITLE STOP
#include <algorithm>
#include <chrono>
#include <cstdio>

#include <windows.h>

namespace {

constexpr UINT answer_within_ms = 1000;
// Between probes, so that the probe itself is no load; not a measure of anything.
constexpr DWORD pause_ms = 100;

bool exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

struct Search {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK look_at(HWND window, LPARAM search_address) {
    auto* search = reinterpret_cast<Search*>(search_address);
    wchar_t title[256];
    if (IsWindowVisible(window) && GetWindowTextW(window, title, 256) > 0 && lstrcmpW(title, search->title) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The shown top-level window titled `title`, if there is one.
HWND shown_window(const wchar_t* title) {
    Search search{title, nullptr};
    EnumWindows(look_at, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: probe_hung TITLE STOP\n", stderr);
        return 2;
    }
    HWND window = nullptr;
    while ((window = shown_window(argv[1])) == nullptr) {
        if (exists(argv[2])) {
            std::fputs("probe_hung: told to stop before the window showed\n", stderr);
            return 1;
        }
        Sleep(pause_ms);
    }
    std::puts("probing");
    std::fflush(stdout);

    using clock = std::chrono::steady_clock;
    const clock::time_point started = clock::now();
    long probes = 0;
    long timed_out = 0;
    clock::duration slowest{};
    while (!exists(argv[2])) {
        DWORD_PTR answer = 0;
        const clock::time_point asked = clock::now();
        const LRESULT answered =
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, answer_within_ms, &answer);
        const clock::duration took = clock::now() - asked;
        ++probes;
        slowest = std::max(slowest, took);
        if (answered != 0 && took > std::chrono::milliseconds(250)) {
            std::printf("slow: the probe %.1f s in, after %lld ms\n",
                        std::chrono::duration<double>(asked - started).count(),
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
            std::fflush(stdout);
        }
        if (answered == 0) {
            if (!IsWindow(window)) {
                std::fputs("probe_hung: the window is gone\n", stderr);
                return 1;
            }
            ++timed_out;
            std::printf("timed out: the probe %.1f s in, after %lld ms\n",
                        std::chrono::duration<double>(asked - started).count(),
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
            std::fflush(stdout);
        }
        Sleep(pause_ms);
    }
    std::printf("%ld probes over %.1f s, %ld timed out, the slowest answered in %lld ms\n", probes,
                std::chrono::duration<double>(clock::now() - started).count(), timed_out,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
    return timed_out == 0 ? 0 : 1;
}
