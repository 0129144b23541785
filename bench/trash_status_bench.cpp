// SPDX-License-Identifier: GPL-3.0-or-later
// The Recycle Bin status as the card asks for it on the UI thread at start-up, on a trash built for the
// purpose: `make DIR` builds DIR/Trash with 10,000 items, `status DIR` counts and sizes DIR/Trash once.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/utils/trash/trash_freedesktop.h"

namespace {

namespace fs = std::filesystem;

constexpr int file_items = 7000;
constexpr int folder_items = 3000;

void write(const fs::path& path, std::size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

void make_trash(const fs::path& trash) {
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    for (int i = 0; i < file_items; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".txt";
        write(trash / "files" / name, 100 + i % 900);
        write(trash / "info" / (name + ".trashinfo"), 80);
    }
    // Folders a few levels deep, as trashed project folders are.
    for (int i = 0; i < folder_items; ++i) {
        const std::string name = "folder-" + std::to_string(i);
        const fs::path folder = trash / "files" / name;
        fs::create_directories(folder / "src" / "deep");
        write(folder / "README", 300);
        write(folder / "src" / "a.c", 1000 + i);
        write(folder / "src" / "b.c", 2000);
        write(folder / "src" / "deep" / "c.h", 50);
        write(trash / "info" / (name + ".trashinfo"), 80);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s make|status DIR\n", argv[0]);
        return 2;
    }
    const fs::path trash = fs::path(argv[2]) / "Trash";
    if (std::strcmp(argv[1], "make") == 0) {
        make_trash(trash);
        return 0;
    }
    const auto status = tarvelo::trash::recycle_bin_status(tarvelo::trash::TrashPlaces{trash, {}});
    if (!status) {
        return 1;
    }
    std::printf("%lld items, %lld bytes\n", static_cast<long long>(status->first),
                static_cast<long long>(status->second));
    return status->first == file_items + folder_items ? 0 : 1;
}
