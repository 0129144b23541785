// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/console.h"

#include <cstdio>

namespace tarvelo::console {

// Passes the bytes to C stdio unconverted and flushes at once, so that a short write and a failed
// flush both give false.
bool write(std::string_view text, Stream stream) {
    std::FILE* file = stream == Stream::output ? stdout : stderr;
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

std::vector<std::string> arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

}  // namespace tarvelo::console
