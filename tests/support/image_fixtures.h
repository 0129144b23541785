// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Tiny image files built byte by byte, for the variants that Qt's writers cannot produce (grey with alpha,
// transparent colours, several frames or pages, orientation tags), and a reader of WebP files by libwebp.
namespace tarvelo::test_support {

/// Writes a small opaque picture with Qt in the format given, creating its parent folders; `width` tells one
/// picture apart from another. Fails the test when Qt cannot write it.
void write_image(const std::filesystem::path& path, int width = 8, int height = 8, const char* format = "png");

/// One pixel as red, green, blue, alpha.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

/// The plain colours that the tests' pictures are made of.
inline constexpr Rgba red{255, 0, 0, 255};
inline constexpr Rgba green{0, 255, 0, 255};
inline constexpr Rgba blue{0, 0, 255, 255};
inline constexpr Rgba white{255, 255, 255, 255};

/// The picture of `pixels` (rows of `width`, alpha ignored) written by Qt in `format` at `quality`; throws when
/// Qt cannot write it.
std::string encoded_picture(int width, int height, const std::vector<Rgba>& pixels, const char* format,
                            int quality = 95);

/// A PNG with one IDAT of stored (uncompressed) deflate blocks. `pixels` holds the samples of every row
/// without filter bytes, packed at `bit_depth`; `palette` and `transparency` become PLTE and tRNS as given.
std::string png_bytes(int width, int height, int colour_type, int bit_depth, const std::string& pixels,
                      const std::string& palette = {}, const std::optional<std::string>& transparency = {});

/// A PNG that declares a grey picture of the given size and holds no pixel data: an empty IDAT, then the end.
std::string png_without_pixels(int width, int height);

/// One frame of a GIF: palette indices, row by row, the index drawn transparent, if any, and its delay in
/// hundredths of a second.
struct GifFrame {
    std::vector<std::uint8_t> indices;
    std::optional<std::uint8_t> transparent;
    int delay = 10;
};

/// A GIF89a of frames all of the same size, with a global palette of up to four colours, and a loop extension
/// with `loop_count` (0: for ever) unless that is absent.
std::string gif_bytes(int width, int height, const std::vector<Rgba>& palette, const std::vector<GifFrame>& frames,
                      std::optional<int> loop_count = 0);

/// Where one frame of a GIF lies: from its first byte (its first extension, or its image descriptor) to its
/// pixel data (the LZW code size), past its descriptor and its own palette.
struct GifFrameHeader {
    std::size_t start = 0;
    std::size_t data = 0;
};

/// The header of every frame of a GIF, as far as the file holds whole blocks.
std::vector<GifFrameHeader> gif_frame_headers(const std::string& gif);

/// The lengths at which an animated GIF, cut, keeps its whole first frame and ends inside a later frame's header
/// (its extensions, image descriptor or own palette) or right after it: where Qt's reader sees a still.
std::vector<std::size_t> gif_header_cuts(const std::string& gif);

/// The GIF, whose frame `index` has no palette of its own, with `palette` (up to four colours) given to it.
std::string with_local_palette(const std::string& gif, std::size_t index, const std::vector<Rgba>& palette);

/// One page of a TIFF: RGB pixels row by row and its orientation tag (absent when 0).
struct TiffPage {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
    int orientation = 0;
};

/// A baseline little-endian TIFF, 8-bit RGB, uncompressed, one page after another.
std::string tiff_bytes(const std::vector<TiffPage>& pages);

/// A one-page TIFF like `tiff_bytes` makes, but with its directory before its pixels, as some cameras write.
std::string tiff_directory_first(const TiffPage& page);

/// A BMP of 8-bit palette indices, coded as RLE8: every row one literal run, closed by the end code.
std::string bmp_rle8(int width, int height, const std::vector<std::uint8_t>& indices);

/// The PNG with one more chunk, just after its header chunk.
std::string png_with_chunk(const std::string& png, const char* type, const std::string& data);

/// A JPEG (written by Qt) of the given pixels with an EXIF block that holds only the orientation tag.
std::string jpeg_with_orientation(int width, int height, const std::vector<Rgba>& pixels, int orientation);

/// The JPEG with one more segment (`marker`, then `data`), just after its JFIF header or its start.
std::string jpeg_with_segment(std::string jpeg, int marker, const std::string& data);

/// Writes bytes to a file, creating its parent folders.
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

/// Reads a whole file; empty when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);

/// What libwebp reads from a WebP file.
struct WebPContents {
    int width = 0;
    int height = 0;
    bool has_alpha = false;
    bool has_animation = false;
    std::vector<Rgba> pixels;  ///< row by row
    Rgba at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

/// Decodes a WebP file with libwebp; nothing when it is not a complete, valid WebP file.
std::optional<WebPContents> read_webp(const std::filesystem::path& path);

/// A chunk of a WebP file ("ICCP", "EXIF", "XMP "), as libwebp's demuxer finds it; nothing when it has none.
std::optional<std::string> webp_chunk(const std::filesystem::path& path, const char* fourcc);

/// True when two colours differ by at most `tolerance` in every channel (lossy coding shifts them a little).
bool colours_close(const Rgba& a, const Rgba& b, int tolerance = 24);

}  // namespace tarvelo::test_support
