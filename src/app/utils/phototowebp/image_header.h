// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/utils/phototowebp/image_completeness.h"

// What a picture file's header declares, read from the file's first bytes alone, before the rest of the file
// is read: enough to refuse a picture that cannot be converted without reading or decoding it.
namespace tarvelo::image_header {

/// A picture's width and height as its header declares them.
struct DeclaredSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// The size that the header of a file of `format` declares, when the header lies within `head` (the file's
/// first bytes): a PNG's IHDR, a GIF's logical screen, a BMP's info header, a JPEG's frame header, a TIFF's
/// first directory. Nothing when the header lies beyond `head` or cannot be read.
std::optional<DeclaredSize> declared_size(std::string_view head, image_completeness::ImageFormat format);

}  // namespace tarvelo::image_header
