// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "app/utils/phototowebp/phototowebp_p.h"

// The converter's names: which sources it takes and what their WebP files are called. Plain C++, so that the
// gathering, which needs no decoder, builds without one.
namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;

using Name = fs::path::string_type;
using Char = fs::path::value_type;

constexpr Char ascii_lower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? Char(c - 'A' + 'a') : c;
}

// Where the last suffix of a name starts, or npos when the name has none: the last full stop counts only
// when it is neither the first nor the last character.
std::size_t suffix_start(const Name& name) {
    const std::size_t dot = name.rfind(Char('.'));
    if (dot == Name::npos || dot == 0 || dot + 1 == name.size()) {
        return Name::npos;
    }
    return dot;
}

}  // namespace

fs::path _webp_name(const fs::path& source) {
    Name name = source.filename().native();
    if (const std::size_t dot = suffix_start(name); dot != Name::npos) {
        name.erase(dot);
    }
    return fs::path(name) += ".webp";
}

std::optional<std::size_t> extension_ending(std::basic_string_view<Char> name) {
    // Each extension holds one full stop, at its start: only the text from the name's last full stop can match,
    // and every character of the extensions is ASCII, so folding ASCII letters is all that case-blindness needs.
    const std::size_t dot = name.rfind(Char('.'));
    if (dot == std::basic_string_view<Char>::npos) {
        return std::nullopt;
    }
    const auto ending = name.substr(dot);
    for (std::size_t i = 0; i < std::size(SUPPORTED_EXTENSIONS); ++i) {
        const std::string_view extension = SUPPORTED_EXTENSIONS[i];
        if (std::equal(extension.begin(), extension.end(), ending.begin(), ending.end(), [](char wanted, Char c) {
                return Char(static_cast<unsigned char>(wanted)) == ascii_lower(c);
            })) {
            return i;
        }
    }
    return std::nullopt;
}

bool is_supported_image(const fs::path& path) {
    const Name name = path.filename().native();
    return suffix_start(name) != Name::npos && extension_ending(name);
}

}  // namespace tarvelo::phototowebp
