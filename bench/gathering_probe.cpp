// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one gathering of pictures below a folder, for timing against `find` from the shell (gathering_bench.sh).
//   gathering_probe gather FOLDER   the gathering as the converter takes it, prints how many it found
//   gathering_probe paths FOLDER    the same, each found path then built as a std::filesystem::path, as
//                                   get_images_from_path answers them
//   gathering_probe walk FOLDER     the walk alone, counting its entries
#include <cstdio>
#include <cstring>

#include "app/controllers/phototowebp_gathering.h"
#include "app/utils/fs/file_tree.h"

int main(int argc, char** argv) {
    using namespace tarvelo;
    if (argc != 3) {
        std::fputs("usage: gathering_probe gather|paths|walk FOLDER\n", stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "walk") == 0) {
        std::size_t entries = 0;
        file_tree::walk(argv[2], {.unreadable = file_tree::Unreadable::pass_over}, [&entries](const auto&) {
            ++entries;
            return true;
        });
        std::printf("%zu\n", entries);
        return 0;
    }
    const auto gathered = phototowebp_gathering::gather(argv[2]);
    const std::size_t count =
        std::strcmp(argv[1], "paths") == 0 ? gathered.images.paths().size() : gathered.images.size();
    std::printf("%zu\n", count);
    return 0;
}
