// SPDX-License-Identifier: GPL-3.0-or-later
// Driver for bench/webp_bench.sh: runs one piece of the converter at a time so that an outside tool can
// time it against libwebp's encoder and `find`, and reports the peak memory of any command.
//
//   webp_bench_driver convert SOURCE OUTPUT_DIR   one file at quality 80, sources kept
//   webp_bench_driver gather FOLDER               gathers the tree, prints how many images it found
//   webp_bench_driver walk FOLDER                 the gathering's walk alone, without building the list
//   webp_bench_driver make-tree FOLDER ENTRIES    builds a tree of that many entries (files and folders)
//   webp_bench_driver peak COMMAND [ARGS...]      runs a command, prints its peak resident memory in KiB
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/controllers/phototowebp_controller.h"
#include "app/utils/file_tree.h"
#include "app/utils/phototowebp.h"
#include "command_peak.h"

namespace {

namespace fs = std::filesystem;

int convert(const fs::path& source, const fs::path& output_dir) {
    const auto [ok, before, after] = tarvelo::phototowebp::convert_image_to_webp(source, 80, true, output_dir);
    return ok ? 0 : 1;
}

int gather(const fs::path& folder) {
    const auto images = tarvelo::PhotoToWebPController{}.get_images_from_path(folder);
    std::printf("%zu\n", images.size());
    return 0;
}

int walk(const fs::path& folder) {
    std::size_t entries = 0;
    tarvelo::file_tree::walk(folder, {.unreadable = tarvelo::file_tree::Unreadable::pass_over},
                             [&entries](const auto&) {
                                 ++entries;
                                 return true;
                             });
    std::printf("%zu\n", entries);
    return 0;
}

// Folders ten wide and three deep; every folder holds the same mix of names: images in several cases,
// other files, and names that only look alike.
int make_tree(const fs::path& top, long entries) {
    constexpr std::string_view names[] = {"IMG_%d.jpg",       "foto_%d.JPG", "scan_%d.tiff", "logo_%d.png",
                                          "nota_%d.txt",      "clip_%d.gif", "raw_%d.jpeg",  "doc_%d.pdf",
                                          "copia_%d.png.bak", "x_%d.bmp"};
    long made = 0;
    std::vector<fs::path> folders{top};
    fs::create_directories(top);
    for (std::size_t next = 0; next < folders.size() && folders.size() < 1111; ++next) {
        for (int i = 0; i < 10 && folders.size() < 1111; ++i) {
            folders.push_back(folders[next] / ("carpeta_" + std::to_string(i)));
            fs::create_directory(folders.back());
            ++made;
        }
    }
    const long per_folder = (entries - made) / static_cast<long>(folders.size());
    long remaining = entries - made;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        const long count = f + 1 == folders.size() ? remaining : per_folder;
        for (long i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, names[i % std::size(names)].data(), static_cast<int>(i));
            std::ofstream(folders[f] / name);
        }
        remaining -= count;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "convert" && argc == 4) {
        return convert(argv[2], argv[3]);
    }
    if (mode == "gather" && argc == 3) {
        return gather(argv[2]);
    }
    if (mode == "walk" && argc == 3) {
        return walk(argv[2]);
    }
    if (mode == "make-tree" && argc == 4) {
        return make_tree(argv[2], std::atol(argv[3]));
    }
    if (mode == "peak" && argc > 2) {
        return run_and_print_peak(argv + 2);
    }
    std::fprintf(stderr,
                 "usage: %s convert SOURCE OUTPUT_DIR | gather FOLDER | walk FOLDER | make-tree FOLDER ENTRIES | "
                 "peak COMMAND [ARGS...]\n",
                 argv[0]);
    return 2;
}
