// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/converter_case.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "support/webp_output.h"

namespace tarvelo::fault_tests::converter {

namespace fs = std::filesystem;

std::vector<OtherFile> other_files(bool links) {
    std::vector<OtherFile> others = {
        {INPUT + "/notas.txt", "notas del viaje\n", {}},
        {INPUT + "/2023/escaneo.tif", std::string("II*\0\x08\0\0\0", 8), {}},
        // A name that is not this program's (upper case); one that is, but written within the hour; and a link
        // with such a name (only regular files are its leftovers): all three stay.
        {INPUT + "/.tarvelo-ABCDEFGHIJKL.tmp", "not ours\n", {}},
        {INPUT + "/2023/.tarvelo-fresh0000000.tmp", "written within the hour\n", {}},
        {OUTSIDE + "/notas.txt", "fuera del árbol\n", {}},
    };
    if (links) {
        others.push_back({INPUT + "/.tarvelo-link00000000.tmp", {}, "../" + OUTSIDE + "/notas.txt"});
    }
    return others;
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
