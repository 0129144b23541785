// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one Downloads status or clean on a given folder, for timing against `find` from the shell.
//   downloads_probe status|clean files|folders FOLDER
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/controllers/downloads_controller.h"
#include "app/controllers/downloads_controller_p.h"

int main(int argc, char** argv) {
    using namespace tarvelo::downloads_controller;
    if (argc != 4) {
        std::fputs("usage: downloads_probe status|clean files|folders FOLDER\n", stderr);
        return 2;
    }
    const bool include_folders = std::strcmp(argv[2], "folders") == 0;
    const Clock now = [] { return std::chrono::system_clock::now(); };
    if (std::strcmp(argv[1], "clean") == 0) {
        const auto record = clean_downloads(argv[3], include_folders, now);
        std::printf("ok=%d deleted=%lld\n", record.ok, static_cast<long long>(record.deleted.value_or(0)));
        return record.ok ? 0 : 1;
    }
    const auto record = get_downloads_status(argv[3], include_folders, now);
    std::printf("ok=%d count=%lld size_mb=%.2f\n", record.ok, static_cast<long long>(record.count.value_or(0)),
                record.size_mb.value_or(0.0));
    return record.ok ? 0 : 1;
}
