// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/image_header.h"

#include <cstddef>

#include "app/utils/phototowebp/byte_reader.h"

namespace tarvelo::image_header {
namespace {

using image_completeness::ImageFormat;

// Unsigned integers of the file's byte order at offsets within the head; nothing past its end.
class Bytes {
public:
    Bytes(std::string_view bytes, bool big_endian) : in_(bytes), big_endian_(big_endian) {}

    std::optional<std::uint32_t> read(std::size_t at, int width) const {
        const auto value = in_.number(at, width, big_endian_);
        return value ? std::optional(static_cast<std::uint32_t>(*value)) : std::nullopt;
    }
    std::optional<std::uint32_t> u16(std::size_t at) const { return read(at, 2); }
    std::optional<std::uint32_t> u32(std::size_t at) const { return read(at, 4); }

private:
    byte_reader::ByteReader in_;
    bool big_endian_;
};

std::optional<DeclaredSize> sized(std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
    return width && height ? std::optional(DeclaredSize{*width, *height}) : std::nullopt;
}

std::optional<DeclaredSize> png_size(const Bytes& bytes) {
    // The signature, then the IHDR chunk: its length, its type, the width and the height.
    return sized(bytes.u32(16), bytes.u32(20));
}

std::optional<DeclaredSize> gif_size(const Bytes& bytes) {
    // The logical screen: Qt's reader reports the first frame's extent as the size when the screen looks out
    // of proportion to it, yet allocates and paints the whole screen.
    return sized(bytes.u16(6), bytes.u16(8));
}

// A signed 32-bit count of rows or columns: a negative height stands for rows stored top-down.
std::optional<std::uint32_t> magnitude(std::optional<std::uint32_t> value) {
    if (!value) {
        return std::nullopt;
    }
    return (*value & 0x80000000U) != 0 ? ~*value + 1 : *value;
}

std::optional<DeclaredSize> bmp_size(const Bytes& bytes) {
    const auto info_size = bytes.u32(14);
    if (info_size == 12U) {
        return sized(bytes.u16(18), bytes.u16(20));  // the old core header: 16-bit, unsigned
    }
    return sized(magnitude(bytes.u32(18)), magnitude(bytes.u32(22)));
}

bool is_frame_header(std::uint32_t marker) {
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<DeclaredSize> jpeg_size(const Bytes& bytes) {
    std::size_t at = 2;  // after SOI
    while (true) {
        const auto prefix = bytes.read(at, 1);
        if (prefix != 0xFFU) {
            return std::nullopt;
        }
        auto marker = bytes.read(at + 1, 1);
        while (marker == 0xFFU) {  // fill bytes
            ++at;
            marker = bytes.read(at + 1, 1);
        }
        if (!marker || *marker == 0xD9 || *marker == 0xDA) {
            return std::nullopt;  // the end, or the scans, before any frame header
        }
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD8)) {
            at += 2;  // a marker without a segment
            continue;
        }
        const auto length = bytes.u16(at + 2);
        if (!length || *length < 2) {
            return std::nullopt;
        }
        if (is_frame_header(*marker)) {
            return sized(bytes.u16(at + 7), bytes.u16(at + 5));  // after the precision: the height, then the width
        }
        at += 2 + *length;
    }
}

std::optional<DeclaredSize> tiff_size(std::string_view head) {
    const bool big_endian = head.starts_with("MM");
    const Bytes bytes(head, big_endian);
    if (bytes.u16(2) != 42U) {
        return std::nullopt;  // BigTIFF's directory lies in 64-bit offsets: judged once decoded
    }
    const auto directory = bytes.u32(4);
    const auto count = directory ? bytes.u16(*directory) : std::nullopt;
    if (!count) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t entry = *directory + 2 + std::size_t{12} * i;
        const auto tag = bytes.u16(entry);
        const auto type = bytes.u16(entry + 2);
        if (!tag || !type) {
            return std::nullopt;
        }
        // SHORT (3) or LONG (4), held in the entry itself.
        std::optional<std::uint32_t> value;
        if (*type == 3) {
            value = bytes.u16(entry + 8);
        } else if (*type == 4) {
            value = bytes.u32(entry + 8);
        }
        if (*tag == 256) {
            width = value;
        } else if (*tag == 257) {
            height = value;
        }
    }
    return sized(width, height);
}

}  // namespace

std::optional<DeclaredSize> declared_size(std::string_view head, ImageFormat format) {
    switch (format) {
        case ImageFormat::png:
            return png_size(Bytes(head, true));
        case ImageFormat::gif:
            return gif_size(Bytes(head, false));
        case ImageFormat::bmp:
            return bmp_size(Bytes(head, false));
        case ImageFormat::jpeg:
            return jpeg_size(Bytes(head, true));
        case ImageFormat::tiff:
            return tiff_size(head);
    }
    return std::nullopt;
}

}  // namespace tarvelo::image_header
