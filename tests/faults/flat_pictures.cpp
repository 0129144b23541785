// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/flat_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QByteArray>
#include <QCryptographicHash>

namespace tarvelo::fault_tests {
namespace {

using test_support::Rgba;

// Builds image files from a flat colour with repeatable noise, and judges a decoded WebP file
// against that same colour. Both pixel builders draw on grain_at, so equal FlatPicture values give
// equal pixels without anything being stored. The variants with an extra part start from those
// pixels or from the finished file and add metadata by the rules of each format. webp_mismatch
// needs only the colour and the size, because the tolerances below leave room for the grain and
// the coding loss while staying under the distance between two colours.
constexpr int GRAIN = 6;               // the grain's reach either way from the flat colour
// Colours from distinct_colours differ by at least 64 in some channel, so a mean within 16 of one
// is at least 48 from any other there.
constexpr double MEAN_TOLERANCE = 16;  // lossy coding at quality 50 and above moves the mean far less
constexpr int PIXEL_TOLERANCE = 40;    // a grey, black or white part lies at least 48 away in some channel
constexpr double STRAY_SHARE = 0.002;  // pixels allowed past PIXEL_TOLERANCE (edges of the coder's blocks)

// Each step can be undone, so different inputs never collide. Without this scrambling, the evenly
// spaced inputs of neighbouring pixels would make a regular pattern after the modulo in grain_at,
// not a grain.
std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    return value ^ (value >> 33);
}

// A bare cast would wrap, turning 258 into 2. Colours from distinct_colours stay within 10 to 246
// with their grain, so clamping only touches other colours.
std::uint8_t channel(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// The remainder of 0 to 12 becomes -6 to 6. Within a row x * 3 + which is different for each
// channel of each pixel, and it stays below the row step of 65537 up to a width of 21845.
int grain_at(const FlatPicture& picture, int x, int y, int which) {
    const std::uint64_t noise = mix(picture.grain * 1000003 + static_cast<std::uint64_t>(y) * 65537 +
                                    static_cast<std::uint64_t>(x) * 3 + static_cast<std::uint64_t>(which));
    return static_cast<int>(noise % (2 * GRAIN + 1)) - GRAIN;
}

// Row by row from y = 0, with a separate grain for each of the three colour channels.
std::vector<Rgba> pixels_of(const FlatPicture& picture) {
    std::vector<Rgba> pixels;
    pixels.reserve(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            pixels.push_back({channel(picture.colour.r + grain_at(picture, x, y, 0)),
                              channel(picture.colour.g + grain_at(picture, x, y, 1)),
                              channel(picture.colour.b + grain_at(picture, x, y, 2)), 255});
        }
    }
    return pixels;
}

// GIF holds four colours here: the flat colour and three shades of it, spread as the grain.
std::string gif_file(const FlatPicture& picture, int frames = 1) {
    const Rgba c = picture.colour;
    // The three shades' shifts cancel out in every channel (+6, 0 and -6), so using them equally
    // often keeps the mean at the flat colour.
    const std::vector<Rgba> palette = {c,
                                       {channel(c.r + GRAIN), channel(c.g - GRAIN), c.b, 255},
                                       {c.r, channel(c.g + GRAIN), channel(c.b - GRAIN), 255},
                                       {channel(c.r - GRAIN), c.g, channel(c.b + GRAIN), 255}};
    test_support::GifFrame frame;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Adding GRAIN first keeps the remainder from being negative, which would cast to an
            // index outside the palette. Of the 13 grain values, 4 give index 0 and 3 give each
            // shade.
            frame.indices.push_back(static_cast<std::uint8_t>((grain_at(picture, x, y, 0) + GRAIN) % 4));
        }
    }
    return test_support::gif_bytes(picture.width, picture.height, palette,
                                   std::vector<test_support::GifFrame>(static_cast<std::size_t>(frames), frame));
}

}  // namespace

// Built once, on the first call, and always in the same order, so a position in the list keeps its
// colour. 42 of the 64 combinations pass the filter.
const std::vector<Rgba>& distinct_colours() {
    static const std::vector<Rgba> colours = [] {
        std::vector<Rgba> all;
        constexpr int levels[] = {16, 80, 176, 240};
        for (const int r : levels) {
            for (const int g : levels) {
                for (const int b : levels) {
                    const int channels[] = {r, g, b};
                    const auto any = [&channels](auto test) { return std::any_of(channels, channels + 3, test); };
                    // Drops 80,176,80 (no channel far from grey), 16,80,80 (none far from black)
                    // and 240,176,176 (none far from white); 16,80,176 passes all three tests.
                    if (any([](int v) { return v == 16 || v == 240; }) && any([](int v) { return v >= 176; }) &&
                        any([](int v) { return v <= 80; })) {
                        all.push_back({channel(r), channel(g), channel(b), 255});
                    }
                }
            }
        }
        return all;
    }();
    return colours;
}

std::string picture_file(const FlatPicture& picture, std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == ".gif") {
        return gif_file(picture);
    }
    // Anything not matched falls through to JPEG without an error, even ".tif", so the extension
    // needs its dot and one of the listed spellings.
    const char* format = lower == ".bmp" ? "BMP" : lower == ".png" ? "PNG" : lower == ".tiff" ? "TIFF" : "JPG";
    return test_support::encoded_picture(picture.width, picture.height, pixels_of(picture), format);
}

// What is left after the other branches is patched as a BMP, so only the extensions that
// picture_file lists may be passed.
std::string with_part_that_stays(const FlatPicture& picture, std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == ".tiff") {
        const test_support::TiffPage page{picture.width, picture.height, pixels_of(picture), 0};
        test_support::TiffPage second = page;
        second.orientation = 3;
        return test_support::tiff_bytes({page, second});
    }
    const std::string file = picture_file(picture, extension);
    if (lower == ".jpg" || lower == ".jpeg") {
        return test_support::jpeg_with_segment(file, 0xFE, "Un comentario");
    }
    if (lower == ".png") {
        // The length counts the NUL between keyword and text: 7 + 1 + 13. Without it the string
        // would end at "Comment".
        return test_support::png_with_chunk(file, "tEXt", std::string("Comment\0Un comentario", 21));
    }
    if (lower == ".gif") {
        const auto flags = static_cast<unsigned char>(file[10]);
        // The header and screen descriptor take 13 bytes; if the top flag bit is set, a palette
        // follows. Four colours mean low bits of 1, so 3 << 2 = 12 bytes and an insertion at 25.
        const std::size_t after_palette = 13 + ((flags & 0x80U) != 0 ? 3U << ((flags & 7U) + 1) : 0U);
        // Introducer, comment label, block size 13, the text and a closing zero block: 17 bytes.
        // The \x0D escape ends only because U is no hex digit; a text starting with A to F would
        // be swallowed by it.
        return file.substr(0, after_palette) + std::string("\x21\xFE\x0DUn comentario\0", 17) +
               file.substr(after_palette);
    }
    std::string denser = file;                 // a BMP
    for (const std::size_t at : {38U, 42U}) {  // dots a metre across and down: 300 an inch
        // Little-endian 0x2E23 is 11811 dots a metre. Overwriting in place keeps the length, so
        // the sizes and offsets in the header still hold.
        denser.replace(at, 4, std::string("\x23\x2E\0\0", 4));
    }
    return denser;
}

std::optional<std::string> with_part_that_travels(const FlatPicture& picture, std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string file = picture_file(picture, extension);
    if (lower == ".png") {
        return test_support::png_with_chunk(file, "gAMA", std::string("\0\x01\x86\xA0", 4));  // 1.0
    }
    if (lower != ".jpg" && lower != ".jpeg") {
        return std::nullopt;
    }
    // Left inside the open rdf:Description tag, so that the main packet can still add an attribute
    // while the extension simply closes it.
    const std::string rdf =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF )"
        R"(xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" )"
        R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmpNote="http://ns.adobe.com/xmp/note/")";
    const std::string extension_packet = rdf + ">" + std::string(EXTENDED_XMP_MARK) + "<dc:rights>" +
                                         std::string(2000, 'r') +
                                         "</dc:rights></rdf:Description></rdf:RDF></x:xmpmeta>";
    // Extended XMP is tied to its main packet by the MD5 of the whole extension in uppercase hex,
    // so the packet must be final before this point.
    const std::string guid =
        QCryptographicHash::hash(QByteArray::fromStdString(extension_packet), QCryptographicHash::Md5)
            .toHex()
            .toUpper()
            .toStdString();
    std::string jpeg = file;
    // The packet is about 2300 bytes long, so the offsets are 0, 700, 1400 and 2100, and substr
    // shortens the last slice.
    for (std::size_t at = 0; at < extension_packet.size(); at += 700) {
        std::string part = std::string("http://ns.adobe.com/xmp/extension/\0", 35) + guid;
        // Full length, then this slice's offset, each as four big-endian bytes: 700 is written 00
        // 00 02 BC. The offset lets a reader join the slices whatever their order in the file.
        for (const std::size_t value : {extension_packet.size(), at}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                part.push_back(static_cast<char>((value >> shift) & 0xFF));
            }
        }
        jpeg = test_support::jpeg_with_segment(jpeg, 0xE1, part + extension_packet.substr(at, 700));
    }
    const std::string main = rdf + " xmpNote:HasExtendedXMP=\"" + guid +
                             "\"><dc:format>image/jpeg</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>";
    return test_support::jpeg_with_segment(jpeg, 0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + main);
}

std::string animated_gif_file(const FlatPicture& picture, int frames) {
    return gif_file(picture, frames);
}

// The checks go from coarse to fine, so the message names the broadest fault: a wholly different
// picture is reported by its mean, not as missing parts. The picture needs at least one pixel,
// since the means divide by the count.
std::string webp_mismatch(const std::filesystem::path& path, const FlatPicture& picture) {
    const auto webp = test_support::read_webp(path);
    if (!webp) {
        return "no WebP file that libwebp decodes";
    }
    if (webp->width != picture.width || webp->height != picture.height) {
        return "a picture of " + std::to_string(webp->width) + "x" + std::to_string(webp->height) + ", not " +
               std::to_string(picture.width) + "x" + std::to_string(picture.height);
    }
    double sums[3] = {0, 0, 0};
    std::size_t strays = 0;
    const int wanted[3] = {picture.colour.r, picture.colour.g, picture.colour.b};
    for (const Rgba& pixel : webp->pixels) {
        const int got[3] = {pixel.r, pixel.g, pixel.b};
        bool stray = false;
        for (int i = 0; i < 3; ++i) {
            sums[i] += got[i];
            stray = stray || std::abs(got[i] - wanted[i]) > PIXEL_TOLERANCE;
        }
        strays += stray ? 1 : 0;
    }
    const double count = static_cast<double>(webp->pixels.size());
    std::string mean;
    bool far = false;
    for (int i = 0; i < 3; ++i) {
        mean += i > 0 ? "," : "";
        mean += std::to_string(static_cast<int>(std::lround(sums[i] / count)));
        far = far || std::abs(sums[i] / count - wanted[i]) > MEAN_TOLERANCE;
    }
    const std::string colour = std::to_string(picture.colour.r) + "," + std::to_string(picture.colour.g) + "," +
                               std::to_string(picture.colour.b);
    if (far) {
        return "another picture: mean colour " + mean + ", the source's " + colour;
    }
    // Catches what the mean hides: a tenth of the pixels at 128 instead of 176 moves the mean by
    // only 4.8, yet in 10000 pixels that is 1000 strays where 20 are allowed.
    if (static_cast<double>(strays) > STRAY_SHARE * count) {
        return "part of the picture is missing: " + std::to_string(strays) + " of " +
               std::to_string(webp->pixels.size()) + " pixels far from " + colour;
    }
    return {};
}

}  // namespace tarvelo::fault_tests
