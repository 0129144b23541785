// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/converter_case.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "support/webp_output.h"

namespace tarvelo::fault_tests::converter {

namespace fs = std::filesystem;

std::vector<OtherFile> other_files(bool links) {
    std::vector<OtherFile> others = {
        {INPUT + "/notas.txt", "notas del viaje\n", {}, true},
        {INPUT + "/2023/escaneo.tif", std::string("II*\0\x08\0\0\0", 8), {}},
        // Old WebP files of other names, beside the sources and in a folder that may be the output folder.
        {INPUT + "/2023/antigua.webp", "RIFF\x04\0\0\0WEBP", {}, true},
        {"webp/antigua.webp", "RIFF\x04\0\0\0WEBP", {}, true},
        // A name that is not this program's (upper case), old; one that is, but written within the hour; and a
        // link with such a name (only regular files are its leftovers): all three stay.
        {INPUT + "/.tarvelo-ABCDEFGHIJKL.tmp", "not ours\n", {}, true},
        {INPUT + "/2023/.tarvelo-fresh0000000.tmp", "written within the hour\n", {}},
        {OUTSIDE + "/notas.txt", "fuera del árbol\n", {}},
    };
    if (links) {
        others.push_back({INPUT + "/.tarvelo-link00000000.tmp", {}, "../" + OUTSIDE + "/notas.txt"});
    }
    return others;
}

SourceMarks private_marks(std::uint64_t seed) {
    static constexpr unsigned modes[] = {0600, 0640, 0400, 0660};
    SourceMarks marks;
    marks.marked = true;
    marks.mode = modes[seed % 4];
    // Whole seconds years ago, the access after the modification, as a photo looked at now and then.
    marks.modified = 1'300'000'000 + static_cast<std::int64_t>(seed % 100'000'000);
    marks.accessed = marks.modified + static_cast<std::int64_t>(seed % 1'000'000);
    marks.notes = {{"user.xdg.tags", "viaje," + std::to_string(seed % 1000)},
                   {"user.xdg.origin.url", "https://example.org/fotos/" + std::to_string(seed)}};
    if (seed % 3 == 0) {
        marks.notes.emplace_back("user.xdg.comment", "");  // an empty note is a note too
    }
    return marks;
}

bool give_marks(const fs::path& path, const SourceMarks& marks) {
    if (!marks.marked) {
        return true;
    }
    for (const auto& [name, value] : marks.notes) {
        if (setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    const timespec times[2] = {{marks.accessed, 0}, {marks.modified, 0}};
    return chmod(path.c_str(), marks.mode) == 0 && utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The name without its last suffix (a full stop that is neither the first nor the last character).
std::string stem_of(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 || dot + 1 == name.size() ? name : name.substr(0, dot);
}

bool gathered_name(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot != std::string::npos &&
           std::find(std::begin(SUPPORTED), std::end(SUPPORTED), lower(name.substr(dot))) != std::end(SUPPORTED);
}

std::string output_of(const std::string& source, const std::optional<std::string>& output_dir) {
    return test_support::webp_output_of(source, output_dir ? std::optional<fs::path>(*output_dir) : std::nullopt)
        .string();
}

// This program's temporary files: ".tarvelo-", twelve of a-z and 0-9, ".tmp".
bool is_temporary_name(const std::string& name) {
    constexpr std::string_view head = ".tarvelo-";
    constexpr std::string_view tail = ".tmp";
    if (name.size() != head.size() + 12 + tail.size() || !name.starts_with(head) || !name.ends_with(tail)) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head.size()),
                       name.end() - static_cast<std::ptrdiff_t>(tail.size()),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

}  // namespace tarvelo::fault_tests::converter
