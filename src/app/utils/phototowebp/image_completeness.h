// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

class QByteArray;
class QIODevice;

// What the WebP engine checks of a source before decoding it: that it is one of the five formats that it
// converts, by its own signature and not by what a content sniffer makes of it, and that the file holds the
// whole of its first image. Qt's readers fill in what a cut file lacks and still answer success.
namespace tarvelo::image_completeness {

/// The formats that the converter decodes.
enum class ImageFormat { bmp, gif, jpeg, png, tiff };

/// The format whose signature opens `head` (the file's first bytes, 8 are enough); nothing for any other.
std::optional<ImageFormat> format_of(const QByteArray& head);

/// Qt's name of the format's reader.
const char* reader_name(ImageFormat format);

/// True when the device, from its start, holds every byte of the first image's data: a JPEG's end marker
/// after its scans, a GIF's first image up to its block terminator, a BMP's rows or RLE stream, a PNG's image
/// data followed by another chunk, a TIFF's first page's strips or tiles. Reads the bytes at most once; the
/// device's position is left anywhere.
bool first_image_is_complete(QIODevice& device, ImageFormat format);

/// What a GIF's images cost to decode, found by the one walk through its blocks.
struct GifImages {
    int images = 0;                    ///< how many images it holds
    std::uint64_t decoded_pixels = 0;  ///< the pixels that decoding them paints: each on the whole logical screen
};

/// For a GIF: its images, when every one of them is whole and the trailer follows the last; nothing otherwise.
/// Reads the bytes at most once; the device's position is left anywhere.
std::optional<GifImages> gif_whole_images(QIODevice& device);

}  // namespace tarvelo::image_completeness
