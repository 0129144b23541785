// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/temp_folder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace tarvelo::test_support {

// Makes files of a given size, lists folders in a fixed order and dates whole trees, leaving the
// time of a single entry to `set_modified`. Errors come out as exceptions.
void write_file(const std::filesystem::path& path, std::uintmax_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    // Opening has emptied any older file, so the bytes that resizing adds are all zeros.
    out.close();
    std::filesystem::resize_file(path, size);  // sparse where the file system allows: large sizes cost no disk
}

std::vector<std::filesystem::path> sorted_names(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    // A directory iterator promises no order, so comparisons need this sort.
    std::sort(names.begin(), names.end());
    return names;
}

void set_tree_modified(const std::filesystem::path& top, std::chrono::system_clock::time_point time) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        // Links get their own time, so nothing outside the tree is touched and a dangling link
        // does not fail.
        set_modified(entry.path(), time, true);
    }
    set_modified(top, time);
}

}  // namespace tarvelo::test_support
