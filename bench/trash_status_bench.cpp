// SPDX-License-Identifier: GPL-3.0-or-later
// The Recycle Bin status as the card asks for it on the UI thread at start-up, on a trash built for the
// purpose: `make DIR [ITEMS [cache]]` builds DIR/Trash with ITEMS items (10,000 unless given; seven in ten
// files, the rest small folder trees), with `cache` also the size cache that KDE writes for the folders;
// `status DIR [ITEMS]` counts and sizes DIR/Trash once and checks the count.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "app/utils/trash/trash_freedesktop.h"

namespace {

namespace fs = std::filesystem;

constexpr long default_items = 10000;

void write(const fs::path& path, std::size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

void make_trash(const fs::path& trash, long items, bool with_cache) {
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    const long file_items = items * 7 / 10;
    for (long i = 0; i < file_items; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".txt";
        write(trash / "files" / name, 100 + static_cast<std::size_t>(i % 900));
        write(trash / "info" / (name + ".trashinfo"), 80);
    }
    std::ofstream cache;
    if (with_cache) {
        cache.open(trash / "directorysizes", std::ios::binary);
    }
    // Folders a few levels deep, as trashed project folders are.
    for (long i = 0; i < items - file_items; ++i) {
        const std::string name = "folder-" + std::to_string(i);
        const fs::path folder = trash / "files" / name;
        fs::create_directories(folder / "src" / "deep");
        write(folder / "README", 300);
        write(folder / "src" / "a.c", 1000 + static_cast<std::size_t>(i));
        write(folder / "src" / "b.c", 2000);
        write(folder / "src" / "deep" / "c.h", 50);
        const fs::path record = trash / "info" / (name + ".trashinfo");
        write(record, 80);
        struct stat info {};
        if (with_cache && stat(record.c_str(), &info) == 0) {
            cache << (3350 + i) << ' ' << info.st_mtime << ' ' << name << '\n';
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s make DIR [ITEMS [cache]] | status DIR [ITEMS]\n", argv[0]);
        return 2;
    }
    const fs::path trash = fs::path(argv[2]) / "Trash";
    const long items = argc > 3 ? std::atol(argv[3]) : default_items;
    if (std::strcmp(argv[1], "make") == 0) {
        make_trash(trash, items, argc > 4 && std::strcmp(argv[4], "cache") == 0);
        return 0;
    }
    const auto status = tarvelo::trash::recycle_bin_status(tarvelo::trash::TrashPlaces{trash, {}});
    if (!status) {
        return 1;
    }
    std::printf("%lld items, %lld bytes\n", static_cast<long long>(status->first),
                static_cast<long long>(status->second));
    return status->first == items ? 0 : 1;
}
