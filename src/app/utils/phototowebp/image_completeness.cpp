// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/image_completeness.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QIODevice>

namespace tarvelo::image_completeness {
namespace {

// The CRC-32 of PNG chunks (and of zlib), eight bytes at a time: table k gives the CRC of a byte followed by k
// zero bytes, so that eight lookups replace eight rounds that each wait on the one before.
constexpr auto crc_tables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t n = 0; n < 256; ++n) {
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFFU];
        }
    }
    return tables;
}();

// Adds `size` bytes to a running CRC-32, kept inverted as the algorithm wants.
std::uint32_t add_bytes_to_crc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
    const auto& t = crc_tables;
    for (; size >= 8; bytes += 8, size -= 8) {
        const std::uint32_t first = crc ^ (std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                           std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
        crc = t[7][first & 0xFFU] ^ t[6][first >> 8 & 0xFFU] ^ t[5][first >> 16 & 0xFFU] ^ t[4][first >> 24] ^
              t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; size > 0; ++bytes, --size) {
        crc = t[0][(crc ^ *bytes) & 0xFFU] ^ (crc >> 8);
    }
    return crc;
}

// Reads a device forward through a buffer of its own, and jumps over what need not be read; every jump is
// checked against the device's size, so that a length pointing past the end is found without reading.
class ByteReader {
public:
    explicit ByteReader(QIODevice& device) : device_(device), size_(static_cast<std::uint64_t>(device.size())) {}

    std::uint64_t position() const { return start_ + at_; }

    // The next byte, or -1 at the end.
    int next() {
        if (at_ == filled_ && !refill()) {
            return -1;
        }
        return buffer_[at_++];
    }

    bool skip(std::uint64_t count) {
        const std::uint64_t from = position();
        return count <= size_ - from && seek(from + count);
    }

    bool seek(std::uint64_t to) {
        if (to > size_) {
            return false;
        }
        if (to >= start_ && to <= start_ + filled_) {
            at_ = static_cast<std::size_t>(to - start_);
            return true;
        }
        if (!device_.seek(static_cast<qint64>(to))) {
            return false;
        }
        start_ = to;
        at_ = filled_ = 0;
        return true;
    }

    // Moves just past the next 0xFF byte; false when there is none.
    bool skip_past_ff() {
        for (;;) {
            if (at_ == filled_ && !refill()) {
                return false;
            }
            const void* found = std::memchr(buffer_.data() + at_, 0xFF, filled_ - at_);
            if (found != nullptr) {
                at_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - buffer_.data()) + 1;
                return true;
            }
            at_ = filled_;
        }
    }

    // Reads `count` bytes into a running CRC-32 (kept inverted, as the algorithm wants); false at the end.
    bool add_to_crc(std::uint64_t count, std::uint32_t& crc) {
        while (count > 0) {
            if (at_ == filled_ && !refill()) {
                return false;
            }
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, filled_ - at_));
            crc = add_bytes_to_crc(crc, buffer_.data() + at_, take);
            at_ += take;
            count -= take;
        }
        return true;
    }

    // An unsigned number of `bytes` bytes in the given order; nothing at the end.
    std::optional<std::uint64_t> number(int bytes, bool big_endian) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int byte = next();
            if (byte < 0) {
                return std::nullopt;
            }
            value = big_endian ? value << 8 | static_cast<std::uint64_t>(byte)
                               : value | static_cast<std::uint64_t>(byte) << (8 * i);
        }
        return value;
    }

private:
    bool refill() {
        start_ += filled_;
        at_ = filled_ = 0;
        const qint64 got = device_.read(reinterpret_cast<char*>(buffer_.data()), buffer_.size());
        if (got <= 0) {
            return false;
        }
        filled_ = static_cast<std::size_t>(got);
        return true;
    }

    QIODevice& device_;
    std::uint64_t size_;
    std::array<std::uint8_t, 1 << 16> buffer_{};
    std::uint64_t start_ = 0;  // the device position of buffer_[0]
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
};

// Markers without a length: the restart markers, TEM, and the start of the image.
bool stands_alone(int marker) {
    return (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01;
}

// The byte after the next 0xFF and any fill bytes that follow it; negative at the end of the data.
int next_marker(ByteReader& in) {
    if (!in.skip_past_ff()) {
        return -1;
    }
    int marker = in.next();
    while (marker == 0xFF) {
        marker = in.next();
    }
    return marker;
}

// Segment by segment as libjpeg reads them, bytes between segments passed over as it does; each scan's coded
// data up to the next marker that is not a restart. Complete at the end marker after at least one scan: a
// trailer after it is never read.
bool jpeg_complete(ByteReader& in) {
    bool scanned = false;
    for (;;) {
        const int marker = next_marker(in);
        if (marker < 0) {
            return false;
        }
        if (marker == 0xD9) {
            return scanned;
        }
        if (marker == 0x00 || stands_alone(marker)) {
            continue;
        }
        const auto length = in.number(2, true);
        if (!length || *length < 2 || !in.skip(*length - 2)) {
            return false;
        }
        if (marker != 0xDA) {
            continue;
        }
        scanned = true;
        // Coded data: 0xFF is followed by 0x00 (a stuffed byte) or a restart marker inside it. The marker
        // that ends it is read again by the loop, which finds its 0xFF one byte back.
        for (;;) {
            const int next = next_marker(in);
            if (next < 0) {
                return false;
            }
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
                in.seek(in.position() - 2);
                break;
            }
        }
    }
}

// Sub-blocks: a length byte, that many bytes, until a length of 0.
bool skip_gif_blocks(ByteReader& in) {
    for (;;) {
        const int length = in.next();
        if (length < 0) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        if (!in.skip(static_cast<std::uint64_t>(length))) {
            return false;
        }
    }
}

std::uint64_t gif_table_bytes(int flags) {
    return (flags & 0x80) != 0 ? 3U << ((flags & 7) + 1) : 0;
}

// The images of a GIF, block by block, each image's data ending with its block terminator. With `first_only`,
// one image once the first is whole; otherwise every image, counted through to the trailer, since a file cut
// between two frames holds whole frames only and, without its trailer, cannot be told from a shorter one.
// Nothing when a block is cut or no image comes.
std::optional<GifImages> gif_images(ByteReader& in, bool first_only) {
    const auto screen_width = in.skip(6) ? in.number(2, false) : std::nullopt;
    const auto screen_height = screen_width ? in.number(2, false) : std::nullopt;
    const int screen_flags = screen_height ? in.next() : -1;
    if (screen_flags < 0 || !in.skip(2 + gif_table_bytes(screen_flags))) {
        return std::nullopt;
    }
    // Qt's reader paints every frame on one canvas of the logical screen's size; a side of 0 takes the first
    // image's reach instead.
    std::uint64_t canvas_width = *screen_width;
    std::uint64_t canvas_height = *screen_height;
    GifImages found;
    for (;;) {
        const int block = in.next();
        if (block == 0x21) {
            if (in.next() < 0 || !skip_gif_blocks(in)) {
                return std::nullopt;
            }
        } else if (block == 0x2C) {
            const auto left = in.number(2, false);
            const auto top = in.number(2, false);
            const auto width = in.number(2, false);
            const auto height = in.number(2, false);
            const int image_flags = in.next();
            // The image's own palette, then the LZW code size.
            if (!left || !top || !width || !height || image_flags < 0 || !in.skip(gif_table_bytes(image_flags) + 1) ||
                !skip_gif_blocks(in)) {
                return std::nullopt;
            }
            if (found.images == 0) {
                canvas_width = canvas_width != 0 ? canvas_width : *left + *width;
                canvas_height = canvas_height != 0 ? canvas_height : *top + *height;
            }
            ++found.images;
            found.decoded_pixels += canvas_width * canvas_height;
            if (first_only) {
                return found;
            }
        } else if (block == 0x3B && !first_only) {
            return found.images > 0 ? std::optional<GifImages>(found) : std::nullopt;
        } else {
            return std::nullopt;  // the end of the file, or a byte that starts no block
        }
    }
}

// The rows of an RLE stream, up to its end code or its last row.
bool bmp_rle_complete(ByteReader& in, std::uint64_t rows, bool four_bits) {
    std::uint64_t row = 0;
    for (;;) {
        const int count = in.next();
        const int code = in.next();
        if (code < 0) {
            return false;
        }
        if (count > 0) {
            continue;  // a run of one value
        }
        if (code == 0) {
            if (++row >= rows) {
                return true;
            }
        } else if (code == 1) {
            return true;
        } else if (code == 2) {
            in.next();
            const int down = in.next();
            if (down < 0) {
                return false;
            }
            row += static_cast<std::uint64_t>(down);
            if (row >= rows) {
                return true;
            }
        } else {
            // Literal pixels, padded to an even number of bytes.
            const std::uint64_t bytes = four_bits ? (static_cast<std::uint64_t>(code) + 1) / 2 : code;
            if (!in.skip(bytes + (bytes & 1))) {
                return false;
            }
        }
    }
}

// Pixel rows as long as the header declares them, each with its padding (Qt reads whole padded rows and leaves
// the rest of the picture unfilled at the first that is short), or an RLE stream that reaches its end.
bool bmp_complete(ByteReader& in) {
    if (!in.skip(10)) {
        return false;
    }
    const auto offset = in.number(4, false);
    const auto header_size = in.number(4, false);
    if (!offset || !header_size || *header_size < 12) {
        return false;
    }
    const bool core = *header_size < 16;  // OS/2 1.x: 16-bit sides, no compression
    const int side_bytes = core ? 2 : 4;
    const auto width = in.number(side_bytes, false);
    const auto height_bits = in.number(side_bytes, false);
    if (!width || !height_bits || !in.skip(2)) {
        return false;
    }
    const auto bits = in.number(2, false);
    const auto compression = core ? std::optional<std::uint64_t>(0) : in.number(4, false);
    // Colours used (0: all that the depth has), after the image size and the two resolutions.
    std::optional<std::uint64_t> colours_used = 0;
    if (!core) {
        colours_used = in.skip(12) ? in.number(4, false) : std::nullopt;
    }
    if (!bits || !compression || !colours_used) {
        return false;
    }
    // A negative height (the rows top-down) is a 32-bit two's complement.
    const std::uint64_t height = core || *height_bits < 0x80000000U ? *height_bits : 0x100000000U - *height_bits;
    constexpr std::uint64_t most = 1U << 20;  // far beyond what the engine converts: no sum below overflows
    if (*width == 0 || height == 0 || *width > most || height > most || *bits == 0 || *bits > 32) {
        return false;
    }
    // Qt reads the colour table, or the masks that follow a short header, right after the header, and seeks to
    // the pixels' offset only when it lies further on: they start at the later of the two.
    std::uint64_t table = 0;
    if (*bits <= 8) {
        table = (*colours_used != 0 ? std::min<std::uint64_t>(*colours_used, most) : 1U << *bits) * (core ? 3 : 4);
    } else if (*header_size < 108 && (*bits == 16 || *bits == 32) && (*compression == 3 || *compression == 6)) {
        table = *compression == 6 ? 16 : 12;
    }
    const std::uint64_t data = std::max<std::uint64_t>(*offset, 14 + *header_size + table);
    if (*compression == 1 || *compression == 2) {
        return in.seek(data) && bmp_rle_complete(in, height, *compression == 2);
    }
    if (*compression != 0 && *compression != 3 && *compression != 6) {
        return false;  // JPEG, PNG or Huffman inside a BMP: nothing that the reader takes
    }
    const std::uint64_t row_bits = *width * *bits;
    const std::uint64_t stride = (row_bits + 31) / 32 * 4;
    return in.seek(data) && in.skip(stride * height);
}

// A header that libpng takes: sides within its limits, and a bit depth that the colour type allows.
bool png_header_valid(const std::array<std::uint8_t, 13>& header) {
    const auto side = [&](int at) {
        return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
               std::uint32_t{header[at + 2]} << 8 | header[at + 3];
    };
    const int depth = header[8];
    const int colour = header[9];
    const bool depth_allowed = colour == 0   ? depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16
                               : colour == 3 ? depth == 1 || depth == 2 || depth == 4 || depth == 8
                               : colour == 2 || colour == 4 || colour == 6 ? depth == 8 || depth == 16
                                                                           : false;
    return side(0) != 0 && side(0) <= 0x7FFFFFFFU && side(4) != 0 && side(4) <= 0x7FFFFFFFU && depth_allowed &&
           header[10] == 0 && header[11] == 0 && header[12] <= 1;
}

// Chunk by chunk: complete once the run of image data chunks is whole and another chunk's header follows.
// The chunks that the picture is made of (upper-case first letter) must match their CRCs: libpng refuses
// them otherwise, and says so on the console; others are passed over unread, as libpng may drop them.
bool png_complete(ByteReader& in) {
    if (!in.skip(8)) {
        return false;
    }
    constexpr std::uint64_t ihdr = 0x49484452;
    constexpr std::uint64_t idat = 0x49444154;
    constexpr std::uint64_t iend = 0x49454E44;
    bool first = true;
    bool image_data = false;
    for (;;) {
        const auto length = in.number(4, true);
        const std::uint64_t type_at = in.position();
        const auto type = in.number(4, true);
        if (!length || !type || *length > 0x7FFFFFFFU || (first && (*type != ihdr || *length != 13))) {
            return false;
        }
        if (*type != idat && image_data) {
            return true;
        }
        if (*type == iend) {
            return false;  // the end before any image data
        }
        image_data = *type == idat;
        const bool critical = (*type >> 24 & 0x20U) == 0;
        if (!critical) {
            if (!in.skip(*length + 4)) {  // the data and its CRC
                return false;
            }
            continue;
        }
        std::array<std::uint8_t, 13> header{};
        std::uint32_t crc = 0xFFFFFFFFU;
        if (!in.seek(type_at) || !in.add_to_crc(4, crc)) {
            return false;
        }
        if (first) {
            for (std::uint8_t& byte : header) {
                const int next = in.next();
                if (next < 0) {
                    return false;
                }
                byte = static_cast<std::uint8_t>(next);
                crc = add_bytes_to_crc(crc, &byte, 1);
            }
            if (!png_header_valid(header)) {
                return false;
            }
        } else if (!in.add_to_crc(*length, crc)) {
            return false;
        }
        const auto stored = in.number(4, true);
        if (!stored || *stored != (crc ^ 0xFFFFFFFFU)) {
            return false;
        }
        first = false;
    }
}

// The first directory's strips (or tiles) must all lie within the file.
bool tiff_complete(ByteReader& in) {
    const int order = in.next();
    if (order != 'I' && order != 'M') {
        return false;
    }
    const bool big_endian = order == 'M';
    if (!in.skip(1)) {
        return false;
    }
    const auto version = in.number(2, big_endian);
    if (!version || (*version != 42 && *version != 43)) {
        return false;
    }
    const bool big_tiff = *version == 43;
    const int offset_bytes = big_tiff ? 8 : 4;
    if (big_tiff && !in.skip(4)) {
        return false;
    }
    const auto directory = in.number(offset_bytes, big_endian);
    if (!directory || !in.seek(*directory)) {
        return false;
    }
    const auto entries = in.number(big_tiff ? 8 : 2, big_endian);
    if (!entries || *entries > 4096) {
        return false;
    }
    struct Field {
        std::uint64_t type = 0;
        std::uint64_t count = 0;
        std::uint64_t value = 0;  // the value itself when it fits, else where it lies
        std::uint64_t value_at = 0;
    };
    Field offsets;
    Field counts;
    for (std::uint64_t i = 0; i < *entries; ++i) {
        const auto tag = in.number(2, big_endian);
        const auto type = in.number(2, big_endian);
        const auto count = in.number(offset_bytes, big_endian);
        const std::uint64_t value_at = in.position();
        const auto value = in.number(offset_bytes, big_endian);
        if (!tag || !type || !count || !value) {
            return false;
        }
        const Field field{*type, *count, *value, value_at};
        if (*tag == 273 || *tag == 324) {  // StripOffsets, TileOffsets
            offsets = field;
        } else if (*tag == 279 || *tag == 325) {  // StripByteCounts, TileByteCounts
            counts = field;
        }
    }
    if (offsets.count == 0 || offsets.count != counts.count || offsets.count > (1U << 20)) {
        return false;
    }
    // SHORT, LONG or LONG8 values, in the entry itself when they fit there.
    const auto values = [&](const Field& field) -> std::optional<std::vector<std::uint64_t>> {
        const int size = field.type == 3 ? 2 : field.type == 4 ? 4 : field.type == 16 ? 8 : 0;
        if (size == 0) {
            return std::nullopt;
        }
        const bool inline_values =
            field.count * static_cast<std::uint64_t>(size) <= static_cast<unsigned>(offset_bytes);
        if (!in.seek(inline_values ? field.value_at : field.value)) {
            return std::nullopt;
        }
        std::vector<std::uint64_t> out;
        out.reserve(field.count);
        for (std::uint64_t i = 0; i < field.count; ++i) {
            const auto value = in.number(size, big_endian);
            if (!value) {
                return std::nullopt;
            }
            out.push_back(*value);
        }
        return out;
    };
    const auto starts = values(offsets);
    const auto lengths = values(counts);
    if (!starts || !lengths) {
        return false;
    }
    for (std::size_t i = 0; i < starts->size(); ++i) {
        if (!in.seek((*starts)[i]) || !in.skip((*lengths)[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<ImageFormat> format_of(const QByteArray& head) {
    if (head.startsWith("BM")) {
        return ImageFormat::bmp;
    }
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) {
        return ImageFormat::gif;
    }
    if (head.startsWith("\xFF\xD8\xFF")) {
        return ImageFormat::jpeg;
    }
    if (head.startsWith("\x89PNG\r\n\x1A\n")) {
        return ImageFormat::png;
    }
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
        head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4))) {
        return ImageFormat::tiff;
    }
    return std::nullopt;
}

const char* reader_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::bmp:
            return "bmp";
        case ImageFormat::gif:
            return "gif";
        case ImageFormat::jpeg:
            return "jpeg";
        case ImageFormat::png:
            return "png";
        case ImageFormat::tiff:
            return "tiff";
    }
    return "";
}

bool first_image_is_complete(QIODevice& device, ImageFormat format) {
    if (!device.seek(0)) {
        return false;
    }
    ByteReader in(device);
    switch (format) {
        case ImageFormat::bmp:
            return bmp_complete(in);
        case ImageFormat::gif:
            return gif_images(in, true).has_value();
        case ImageFormat::jpeg:
            return jpeg_complete(in);
        case ImageFormat::png:
            return png_complete(in);
        case ImageFormat::tiff:
            return tiff_complete(in);
    }
    return false;
}

std::optional<GifImages> gif_whole_images(QIODevice& device) {
    if (!device.seek(0)) {
        return std::nullopt;
    }
    ByteReader in(device);
    return gif_images(in, false);
}

}  // namespace tarvelo::image_completeness
