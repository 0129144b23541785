// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/webp_output.h"

#include <string>

namespace tarvelo::test_support {

// Works out the expected output path from the names alone, without looking at the disk.
std::filesystem::path webp_output_of(const std::filesystem::path& source,
                                     const std::optional<std::filesystem::path>& output_dir) {
    const std::string name = source.filename().string();
    const auto dot = name.rfind('.');
    // "a.b.png" becomes "a.b.webp", while ".png" and "a." have no suffix to lose and become
    // ".png.webp" and "a..webp".
    const bool suffix = dot != std::string::npos && dot != 0 && dot + 1 != name.size();
    return (output_dir ? *output_dir : source.parent_path()) / ((suffix ? name.substr(0, dot) : name) + ".webp");
}

}  // namespace tarvelo::test_support
