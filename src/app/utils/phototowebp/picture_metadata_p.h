// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/utils/phototowebp/picture_metadata.h"

// What the readers of each format's parts share. Each reader walks the whole file and sorts every part that it
// meets: the picture itself, what travels into the WebP file, what may be dropped because the WebP file holds
// it another way (a thumbnail, padding, a screen's default density), and anything else, which keeps the source.
// A part that a reader does not know keeps the source too.
namespace tarvelo::picture_metadata {

/// A profile that describes RGB data: the pixels go to WebP as RGB whatever the source held, so a grey or
/// CMYK profile would describe other data than the WebP file's.
bool is_rgb_profile(std::string_view profile);

/// True for a pixel density that says no more than the screen that a picture was made on: none, square pixels
/// with no unit, or square pixels at most 144 to the inch. `across` and `down` count dots per `unit_metres`
/// (0 for no unit).
bool is_screen_density(double across, double down, double unit_metres);

/// True when the bytes after a file's end hold nothing (none, or only zeros that some writers pad with).
bool is_padding(std::string_view rest);

/// The main XMP packet with its extension, written as JPEG writers split a packet beyond one segment, joined
/// into one: the extension's parts must add up to the length that they state, hash to the GUID that they and
/// the main packet name, and join into a packet that a reader takes whole. Nothing otherwise.
std::optional<std::string> joined_xmp(std::string_view main, std::string_view guid, std::string_view extension);

PictureMetadata jpeg_metadata(std::string_view bytes);
PictureMetadata png_metadata(std::string_view bytes, const Decoder& decoder);
PictureMetadata tiff_metadata(std::string_view bytes);
PictureMetadata gif_metadata(std::string_view bytes);
PictureMetadata bmp_metadata(std::string_view bytes);

}  // namespace tarvelo::picture_metadata
