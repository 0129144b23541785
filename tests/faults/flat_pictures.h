// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/image_fixtures.h"

// Pictures that can be told apart after lossy coding: each a flat colour of its own with a faint grain (which
// makes the encoder work as on a photo), so that a decoded WebP file's mean colour says which picture it holds,
// and a part of it left grey, black or white by a failed read shows.
namespace tarvelo::fault_tests {

/// One picture: its colour, its size, and the seed of its grain.
struct FlatPicture {
    test_support::Rgba colour;
    int width = 0;
    int height = 0;
    std::uint64_t grain = 0;
};

/// Colours at least 64 apart in some channel from each other, each with a channel far from grey, one far from
/// black and one far from white.
const std::vector<test_support::Rgba>& distinct_colours();

/// The picture as a file of the format that `extension` names (.bmp, .gif, .jpg, .jpeg, .png, .tiff, in any
/// case).
std::string picture_file(const FlatPicture& picture, std::string_view extension);

/// The picture file with a part that no WebP file of it holds: a JPEG's comment, a PNG's text, a GIF's
/// comment, a BMP's print density (300 dots an inch), a TIFF's second page (the picture again, upside down).
std::string with_part_that_stays(const FlatPicture& picture, std::string_view extension);

/// The picture file with a part that its WebP file must hold when the source goes: for a JPEG, XMP split into
/// a main packet and an extension in three parts (holding EXTENDED_XMP_MARK); for a PNG, a gamma of 1.0 and no
/// profile. Nothing for the other formats.
std::optional<std::string> with_part_that_travels(const FlatPicture& picture, std::string_view extension);
inline constexpr std::string_view EXTENDED_XMP_MARK = "<dc:source>la extensión</dc:source>";

/// The picture as an animated GIF of `frames` frames, each the whole picture.
std::string animated_gif_file(const FlatPicture& picture, int frames);

/// Empty when the WebP file at `path` decodes (with libwebp) to the picture, else why not.
std::string webp_mismatch(const std::filesystem::path& path, const FlatPicture& picture);

}  // namespace tarvelo::fault_tests
