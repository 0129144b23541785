// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/image_fixtures.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QString>

namespace tarvelo::test_support {

// Builds small image files in memory as byte strings, and reads files back so that tests can
// compare them. Little helpers append integers in the byte order that each format wants:
// big-endian for PNG and zlib, little-endian for GIF, TIFF and BMP. PNG chunks pass through one
// helper that adds their length and checksum. The GIF functions that cut or change a file first
// walk its blocks to find where each frame's header and pixel data lie. JPEGs come from Qt's
// writer and get extra segments inserted afterwards.
void write_image(const std::filesystem::path& path, int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(image.save(QString::fromStdU16String(path.u16string()), format)) << path;
}
namespace {

void put_be32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void put_le16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The low half goes first, so 0x01020304 comes out as the bytes 04 03 02 01.
void put_le32(std::string& out, std::uint32_t value) {
    put_le16(out, value & 0xFFFF);
    put_le16(out, value >> 16);
}

// The CRC-32 that PNG asks for, worked out bit by bit without a table: the register starts as all
// ones and is inverted at the end.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // 0U - (crc & 1U) is all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is applied only when a one is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

// The checksum that closes a zlib stream. Both sums are reduced after every byte, so neither can
// overflow. For the single byte 'a' (97), a and b both become 98 and the result is 0x00620062.
std::uint32_t adler32(const std::string& bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : bytes) {
        a = (a + static_cast<std::uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// The length counts the data alone, while the checksum covers the type and the data. `type` must
// hold at least four characters, since exactly four are read. A chunk without data still takes 12
// bytes.
void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    put_be32(out, crc32(typed));
}

// A zlib stream of stored deflate blocks: valid, and simple enough to write by hand.
std::string zlib_stored(const std::string& data) {
    // Read as one big-endian number, the two header bytes must be a multiple of 31: 0x7801 is
    // 30721, or 31 * 991.
    std::string out("\x78\x01", 2);
    std::size_t at = 0;
    // The body runs once even for empty data, because the stream needs a final block, here one of
    // length 0.
    do {
        // A stored block gives its length in 16 bits, so longer data is split: 70000 bytes become
        // blocks of 65535 and 4465.
        const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
        const bool last = at + length == data.size();
        // The lowest bit marks the last block, and the two zero bits above it mean "stored". The
        // rest of the byte is padding, as the length must start on a byte boundary.
        out.push_back(last ? 1 : 0);
        put_le16(out, static_cast<std::uint32_t>(length));
        // The length is repeated with its bits inverted, which decoders check.
        put_le16(out, static_cast<std::uint32_t>(~length & 0xFFFF));
        out.append(data, at, length);
        at += length;
    } while (at < data.size());
    // The checksum is taken over the plain data, not over the blocks that carry it, and is
    // big-endian unlike the block lengths.
    put_be32(out, adler32(data));
    return out;
}

}  // namespace

std::string png_bytes(int width, int height, int colour_type, int bit_depth, const std::string& pixels,
                      const std::string& palette, const std::optional<std::string>& transparency) {
    // Samples per pixel, indexed by PNG colour type. Types 1 and 5 do not exist and hold 0; a type
    // outside 0 to 6 makes `at` throw.
    static const std::array<int, 7> channels{1, 0, 3, 1, 2, 0, 4};
    // Rows are padded to whole bytes, hence the + 7: three palette pixels of 2 bits are 6 bits,
    // and (6 + 7) / 8 gives 1 byte.
    const std::size_t row_bytes =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(channels.at(colour_type)) * bit_depth + 7) / 8;
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');  // filter: none
        // Throws when `pixels` ends before this row starts; a last row that is only partly there
        // is copied as far as it goes.
        raw.append(pixels, static_cast<std::size_t>(y) * row_bytes, row_bytes);
    }
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    header.push_back(static_cast<char>(bit_depth));
    header.push_back(static_cast<char>(colour_type));
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace
    put_chunk(out, "IHDR", header);
    // The palette must come before the transparency, and both before the pixel data.
    if (!palette.empty()) {
        put_chunk(out, "PLTE", palette);
    }
    // Unlike an empty palette, transparency that is given but empty still writes its chunk.
    if (transparency) {
        put_chunk(out, "tRNS", *transparency);
    }
    put_chunk(out, "IDAT", zlib_stored(raw));
    put_chunk(out, "IEND", {});
    return out;
}

std::string png_without_pixels(int width, int height) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    header.push_back('\x08');
    // The first of these zeros is the colour type, grey; the others are the compression, filter
    // and interlace methods.
    header.append(4, '\0');
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", {});
    put_chunk(out, "IEND", {});
    return out;
}

std::string gif_bytes(int width, int height, const std::vector<Rgba>& palette, const std::vector<GifFrame>& frames,
                      std::optional<int> loop_count) {
    std::string out("GIF89a");
    put_le16(out, static_cast<std::uint32_t>(width));
    put_le16(out, static_cast<std::uint32_t>(height));
    out.push_back(static_cast<char>(0x91));  // global table of 4 colours, 2 bits of colour resolution
    out.push_back('\0');                     // background index
    out.push_back('\0');                     // square pixels
    // The header promises exactly four colours, so missing ones are filled with black and any
    // beyond the fourth are dropped.
    for (std::size_t i = 0; i < 4; ++i) {
        const Rgba colour = i < palette.size() ? palette[i] : Rgba{};
        out.push_back(static_cast<char>(colour.r));
        out.push_back(static_cast<char>(colour.g));
        out.push_back(static_cast<char>(colour.b));
    }
    if (loop_count) {
        // The length is passed explicitly, as for the other binary literals. The extension's last
        // block holds three bytes: an id of 1 and the 16-bit loop count that follows.
        out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        put_le16(out, static_cast<std::uint32_t>(*loop_count));
        out.push_back('\0');
    }
    for (const GifFrame& frame : frames) {
        // The graphic control extension applies to the image that follows it, so it has to be
        // written before the descriptor.
        out += std::string("\x21\xF9\x04", 3);
        out.push_back(static_cast<char>((1 << 2) | (frame.transparent ? 1 : 0)));  // keep the frame; transparency
        put_le16(out, static_cast<std::uint32_t>(frame.delay));
        // Without a transparent colour this is 0 and has no effect, because the flag above is
        // clear.
        out.push_back(static_cast<char>(frame.transparent.value_or(0)));
        out.push_back('\0');
        out.push_back('\x2C');
        put_le16(out, 0);
        put_le16(out, 0);
        put_le16(out, static_cast<std::uint32_t>(width));
        put_le16(out, static_cast<std::uint32_t>(height));
        out.push_back('\0');  // no local table, not interlaced
        // LZW with 2-bit pixels: a clear code before every pixel keeps every code 3 bits wide, so no table
        // entry is ever made and the stream is valid for any decoder.
        out.push_back('\x02');
        std::string data;
        std::uint32_t bits = 0;
        int count = 0;
        // Codes are packed from the lowest bit up. A clear code 4 followed by index 1 gives 4 | (1
        // << 3) = 12 with 6 bits waiting; full bytes are moved out as soon as they are complete.
        const auto put_code = [&](std::uint32_t code) {
            bits |= code << count;
            count += 3;
            while (count >= 8) {
                data.push_back(static_cast<char>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        for (const std::uint8_t index : frame.indices) {
            // With 2-bit pixels, codes 0 to 3 are colours, 4 clears the table and 5 ends the data.
            // Indices must therefore stay below 4, or they would be read as control codes.
            put_code(4);
            put_code(index);
        }
        put_code(5);
        // Flushes the last incomplete byte, its unused high bits zero.
        if (count > 0) {
            data.push_back(static_cast<char>(bits & 0xFF));
        }
        // A sub-block's length is one byte, so the data is cut into pieces of at most 255 bytes;
        // the zero length after them ends the list.
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t length = std::min<std::size_t>(255, data.size() - at);
            out.push_back(static_cast<char>(length));
            out.append(data, at, length);
        }
        out.push_back('\0');
    }
    out.push_back('\x3B');
    return out;
}

std::vector<GifFrameHeader> gif_frame_headers(const std::string& gif) {
    // Gives -1 past the end, which equals no marker byte and lets the walk run off a cut file
    // without reading outside it.
    const auto byte = [&gif](std::size_t at) { return at < gif.size() ? static_cast<std::uint8_t>(gif[at]) : -1; };
    // Size in bytes of the colour table that a flags byte announces, or 0 without one. For 0x91
    // the low three bits are 1, so 3 << 2 = 12 bytes, four colours.
    const auto table = [](int flags) { return (flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0; };
    // Sub-blocks from `at` up to and past their terminator.
    const auto past_blocks = [&](std::size_t at) {
        // Stops at the zero terminator and also at the -1 that marks the end of a cut file.
        while (byte(at) > 0) {
            at += 1 + static_cast<std::size_t>(byte(at));
        }
        return at + 1;
    };
    std::vector<GifFrameHeader> frames;
    // The signature takes 6 bytes and the screen descriptor 7, with its flags at offset 10. A file
    // from `gif_bytes` has a 12-byte table, so its blocks begin at 25.
    std::size_t at = 13 + (gif.size() > 10 ? table(byte(10)) : 0);
    std::optional<std::size_t> start;
    while (at < gif.size()) {
        if (byte(at) == 0x21) {
            // Keeps the position of the first extension since the last frame, so several in a row
            // belong to the same header; the loop extension thus counts towards the first frame.
            start = start.value_or(at);
            at = past_blocks(at + 2);
        } else if (byte(at) == 0x2C && at + 10 <= gif.size()) {
            // The descriptor is 10 bytes long with its flags in the last one, and a local palette,
            // when present, lies between it and the pixel data.
            const std::size_t data = at + 10 + table(byte(at + 9));
            frames.push_back({start.value_or(at), data});
            start.reset();
            // The extra byte is the LZW code size, which stands before the sub-blocks.
            at = past_blocks(data + 1);
        } else {
            // The trailer ends the walk here, as does a descriptor that is cut short or an unknown
            // byte.
            break;
        }
    }
    return frames;
}

std::vector<std::size_t> gif_header_cuts(const std::string& gif) {
    const std::vector<GifFrameHeader> frames = gif_frame_headers(gif);
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // Both ends are included: the first cut keeps nothing of this frame, the last its whole
        // header. A frame from `gif_bytes` has 8 bytes of extension and 10 of descriptor, which
        // makes 19 cuts.
        for (std::size_t length = frames[i].start; length <= frames[i].data; ++length) {
            cuts.push_back(length);
        }
    }
    return cuts;
}

std::string with_local_palette(const std::string& gif, std::size_t index, const std::vector<Rgba>& palette) {
    // Throws when the GIF has no frame of this index.
    const GifFrameHeader frame = gif_frame_headers(gif).at(index);
    std::string out = gif;
    // With no local palette in between, the byte just before the pixel data is the descriptor's
    // flags. The top bit announces a table and the low bits give its size.
    out[frame.data - 1] = static_cast<char>(out[frame.data - 1] | 0x81);  // a table of 4 colours
    std::string table;
    for (std::size_t i = 0; i < 4; ++i) {
        const Rgba colour = i < palette.size() ? palette[i] : Rgba{};
        table += {static_cast<char>(colour.r), static_cast<char>(colour.g), static_cast<char>(colour.b)};
    }
    // The table goes between the descriptor and the code size, moving everything after it by 12
    // bytes.
    return out.insert(frame.data, table);
}

std::string tiff_bytes(const std::vector<TiffPage>& pages) {
    std::string out("II*\0", 4);
    put_le32(out, 0);      // first directory's offset, filled in below
    std::size_t link = 4;  // where the offset of the next directory goes
    for (const TiffPage& page : pages) {
        const auto strip = static_cast<std::uint32_t>(out.size());
        for (const Rgba& pixel : page.pixels) {
            out.push_back(static_cast<char>(pixel.r));
            out.push_back(static_cast<char>(pixel.g));
            out.push_back(static_cast<char>(pixel.b));
        }
        // TIFF directories must start at an even offset. The three 16-bit values written next take
        // 6 bytes and keep it even.
        if (out.size() % 2 != 0) {
            out.push_back('\0');
        }
        // An entry has only four bytes for its value, so the three sample depths are stored
        // outside and the entry holds their offset.
        const auto bits_offset = static_cast<std::uint32_t>(out.size());
        put_le16(out, 8);
        put_le16(out, 8);
        put_le16(out, 8);
        const auto directory = static_cast<std::uint32_t>(out.size());
        std::string offset;
        put_le32(offset, directory);
        // Makes the file header, or the previous page's directory, point to this one. Four bytes
        // replace four, so the offsets noted so far stay right.
        out.replace(link, 4, offset);

        struct Entry {
            std::uint16_t tag, type;
            std::uint32_t count, value;
        };
        // Entries must be in ascending order of tag, which is why the optional orientation (274)
        // is added between 273 and 277 rather than at the end. Type 3 is a 16-bit value, type 4 a
        // 32-bit one.
        std::vector<Entry> entries{{256, 4, 1, static_cast<std::uint32_t>(page.width)},
                                   {257, 4, 1, static_cast<std::uint32_t>(page.height)},
                                   {258, 3, 3, bits_offset},
                                   {259, 3, 1, 1},
                                   {262, 3, 1, 2},
                                   {273, 4, 1, strip}};
        if (page.orientation != 0) {
            entries.push_back({274, 3, 1, static_cast<std::uint32_t>(page.orientation)});
        }
        const auto strip_bytes = static_cast<std::uint32_t>(page.pixels.size() * 3);
        entries.insert(entries.end(), {{277, 3, 1, 3},
                                       {278, 4, 1, static_cast<std::uint32_t>(page.height)},
                                       {279, 4, 1, strip_bytes},
                                       {284, 3, 1, 1}});
        put_le16(out, static_cast<std::uint32_t>(entries.size()));
        for (const Entry& entry : entries) {
            put_le16(out, entry.tag);
            put_le16(out, entry.type);
            put_le32(out, entry.count);
            put_le32(out, entry.value);  // a short lies in the first two bytes, little-endian
        }
        link = out.size();
        // Zero ends the chain of directories; a further page overwrites it through `link`.
        put_le32(out, 0);
    }
    return out;
}

std::string tiff_directory_first(const TiffPage& page) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // Must equal the number of entries listed below, since the offsets are computed from it before
    // anything is written.
    constexpr std::uint32_t entry_count = 10;
    // The file header takes 8 bytes, the entry count 2, the entries 120 and the next-directory
    // link 4, so the depths lie at 134 and the pixels at 140. The page's orientation is not
    // written.
    constexpr std::uint32_t bits_offset = 8 + 2 + entry_count * 12 + 4;
    constexpr std::uint32_t strip = bits_offset + 6;
    const auto strip_bytes = static_cast<std::uint32_t>(page.pixels.size() * 3);
    const std::vector<Entry> entries{{256, 4, 1, static_cast<std::uint32_t>(page.width)},
                                     {257, 4, 1, static_cast<std::uint32_t>(page.height)},
                                     {258, 3, 3, bits_offset},
                                     {259, 3, 1, 1},
                                     {262, 3, 1, 2},
                                     {273, 4, 1, strip},
                                     {277, 3, 1, 3},
                                     {278, 4, 1, static_cast<std::uint32_t>(page.height)},
                                     {279, 4, 1, strip_bytes},
                                     {284, 3, 1, 1}};
    std::string out("II*\0", 4);
    put_le32(out, 8);
    put_le16(out, entry_count);
    for (const Entry& entry : entries) {
        put_le16(out, entry.tag);
        put_le16(out, entry.type);
        put_le32(out, entry.count);
        put_le32(out, entry.value);
    }
    put_le32(out, 0);
    for (int i = 0; i < 3; ++i) {
        put_le16(out, 8);
    }
    for (const Rgba& pixel : page.pixels) {
        out.push_back(static_cast<char>(pixel.r));
        out.push_back(static_cast<char>(pixel.g));
        out.push_back(static_cast<char>(pixel.b));
    }
    return out;
}

std::string bmp_rle8(int width, int height, const std::vector<std::uint8_t>& indices) {
    std::string data;
    for (int y = height - 1; y >= 0; --y) {  // bottom row first
        data.push_back('\0');
        data.push_back(static_cast<char>(width));  // a literal run of the whole row (3 to 255 pixels)
        for (int x = 0; x < width; ++x) {
            data.push_back(static_cast<char>(indices.at(static_cast<std::size_t>(y * width + x))));
        }
        // A literal run must fill an even number of bytes; the padding is not counted in the run's
        // length.
        if (width % 2 != 0) {
            data.push_back('\0');
        }
        data.append(y == 0 ? std::string("\0\x01", 2) : std::string(2, '\0'));  // end of bitmap, or of row
    }
    constexpr std::uint32_t palette_bytes = 256 * 4;
    // Where the pixel data starts: file header, info header and palette add up to 1078 bytes.
    constexpr std::uint32_t offset = 14 + 40 + palette_bytes;
    std::string out("BM");
    put_le32(out, static_cast<std::uint32_t>(offset + data.size()));
    put_le32(out, 0);
    put_le32(out, offset);
    put_le32(out, 40);
    put_le32(out, static_cast<std::uint32_t>(width));
    put_le32(out, static_cast<std::uint32_t>(height));
    put_le16(out, 1);
    put_le16(out, 8);
    put_le32(out, 1);  // RLE8
    put_le32(out, static_cast<std::uint32_t>(data.size()));
    put_le32(out, 2835);
    put_le32(out, 2835);
    put_le32(out, 256);
    put_le32(out, 0);
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Repeats the index in three channels: 0x80 becomes 0x00808080, stored as 80 80 80 00.
        put_le32(out, i * 0x010101U);  // grey ramp: blue, green, red, reserved
    }
    return out + data;
}

std::string png_with_chunk(const std::string& png, const char* type, const std::string& data) {
    // The signature takes 8 bytes, the header chunk's length, type and checksum 12, and its data
    // 13: the new chunk goes in at 33.
    constexpr std::size_t after_header = 8 + 12 + 13;
    std::string chunk;
    put_chunk(chunk, type, data);
    return png.substr(0, after_header) + chunk + png.substr(after_header);
}

std::string encoded_picture(int width, int height, const std::vector<Rgba>& pixels, const char* format, int quality) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Not bounds-checked: `pixels` must hold at least width * height entries.
            const Rgba& p = pixels[static_cast<std::size_t>(y * width + x)];
            image.setPixel(x, y, qRgb(p.r, p.g, p.b));
        }
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        throw std::runtime_error(std::string("cannot write a picture as ") + format);
    }
    // Copies by length, because encoded data may contain zero bytes.
    return {encoded.constData(), static_cast<std::size_t>(encoded.size())};
}

std::string jpeg_with_orientation(int width, int height, const std::vector<Rgba>& pixels, int orientation) {
    std::string jpeg = encoded_picture(width, height, pixels, "jpeg");

    // APP1: "Exif", then a big-endian TIFF header and one directory with the orientation alone.
    std::string exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
    // A 16-bit value sits at the front of the four-byte field, high byte first, so orientation 6
    // is written as 00 06 00 00.
    exif.push_back('\0');
    exif.push_back(static_cast<char>(orientation));
    exif.append(2, '\0');
    exif.append(4, '\0');  // no next directory
    std::string segment("\xFF\xE1", 2);
    // A segment's length counts its own two bytes but not the marker. The block is 32 bytes here,
    // so 34 is written, as 00 22.
    segment.push_back(static_cast<char>(((exif.size() + 2) >> 8) & 0xFF));
    segment.push_back(static_cast<char>((exif.size() + 2) & 0xFF));
    segment += exif;
    // After the JFIF segment when there is one, as cameras write it.
    std::size_t at = 2;
    if (jpeg.compare(2, 2, "\xFF\xE0") == 0) {
        // The JFIF segment's length sits at offset 4 and includes itself, so the segment ends at 4
        // + length: a usual length of 16 gives 20.
        at = 4 + ((static_cast<std::uint8_t>(jpeg[4]) << 8) | static_cast<std::uint8_t>(jpeg[5]));
    }
    jpeg.insert(at, segment);
    return jpeg;
}

// Works on its own copy of the JPEG. `data` may be at most 65533 bytes for the length to fit its
// 16 bits, and of two segments added in turn, the later one comes first in the file.
std::string jpeg_with_segment(std::string jpeg, int marker, const std::string& data) {
    std::string segment("\xFF", 1);
    segment.push_back(static_cast<char>(marker));
    segment.push_back(static_cast<char>(((data.size() + 2) >> 8) & 0xFF));
    segment.push_back(static_cast<char>((data.size() + 2) & 0xFF));
    segment += data;
    std::size_t at = 2;
    if (jpeg.compare(2, 2, "\xFF\xE0") == 0) {
        at = 4 + ((static_cast<std::uint8_t>(jpeg[4]) << 8) | static_cast<std::uint8_t>(jpeg[5]));
    }
    jpeg.insert(at, segment);
    return jpeg;
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    // Binary mode keeps Windows from changing line-feed bytes inside the image data.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Also catches a file that could not be opened, since writing to such a stream fails.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::optional<WebPContents> read_webp(const std::filesystem::path& path) {
    const std::string bytes = read_bytes(path);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features{};
    // Reads the header only; broken pixel data behind a good header shows up in the decoding
    // below.
    if (bytes.empty() || WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) {
        return std::nullopt;
    }
    WebPContents contents;
    contents.width = features.width;
    contents.height = features.height;
    contents.has_alpha = features.has_alpha != 0;
    contents.has_animation = features.has_animation != 0;
    int width = 0;
    int height = 0;
    std::uint8_t* decoded = WebPDecodeRGBA(data, bytes.size(), &width, &height);
    if (decoded == nullptr) {
        return std::nullopt;
    }
    for (int i = 0; i < width * height; ++i) {
        const std::uint8_t* p = decoded + static_cast<std::ptrdiff_t>(i) * 4;
        contents.pixels.push_back({p[0], p[1], p[2], p[3]});
    }
    // The buffer belongs to libwebp's allocator and is released only after the pixels have been
    // copied out.
    WebPFree(decoded);
    return contents;
}

std::optional<std::string> webp_chunk(const std::filesystem::path& path, const char* fourcc) {
    const std::string bytes = read_bytes(path);
    // Only points into `bytes`, which must therefore outlive the demuxer.
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPDemuxer* demuxer = WebPDemux(&data);
    if (demuxer == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    WebPChunkIterator chunk;
    // Asks for the first chunk of this name; chunk numbers start at 1.
    if (WebPDemuxGetChunk(demuxer, fourcc, 1, &chunk) != 0) {
        // Copied now, because the iterator's bytes are not to be used once the iterator and the
        // demuxer are gone.
        found = std::string(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demuxer);
    return found;
}

bool colours_close(const Rgba& a, const Rgba& b, int tolerance) {
    // The channels are widened to int before subtracting, so a difference may be negative. With a
    // tolerance of 24, 200 and 224 are close, 200 and 225 are not.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

}  // namespace tarvelo::test_support
