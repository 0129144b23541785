// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/picture_metadata_p.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/utils/phototowebp/byte_reader.h"

namespace tarvelo::picture_metadata {
namespace {

using Bytes = byte_reader::ByteReader;

constexpr std::uint64_t profile_tag = 34675;
constexpr std::uint64_t xmp_tag = 700;
constexpr std::uint64_t x_resolution_tag = 282;
constexpr std::uint64_t y_resolution_tag = 283;
constexpr std::uint64_t resolution_unit_tag = 296;
constexpr std::uint64_t white_point_tag = 318;
constexpr std::uint64_t primaries_tag = 319;

// The tags that describe the first page's pixels, which the decoder turns into the WebP file's picture: size,
// samples, compression and its tables, strips and tiles, orientation (applied to the pixels), palette, the
// page's place among one page, and the minimum and maximum sample values.
bool is_picture_tag(std::uint64_t tag) {
    constexpr std::uint16_t tags[] = {254, 255, 256, 257, 258, 259, 262, 263, 266, 273, 274, 277,
                                      278, 279, 280, 281, 284, 292, 293, 297, 317, 320, 322, 323,
                                      324, 325, 338, 339, 340, 341, 347, 529, 530, 531, 532};
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// One directory entry as read: its tag, type, count and where its value lies.
struct Entry {
    std::uint64_t tag = 0;
    std::uint64_t type = 0;
    std::uint64_t count = 0;
    std::uint64_t value_at = 0;  // the entry's own value field when the value fits there
};

// A RATIONAL's or a SHORT's or LONG's value at `index` as a number.
std::optional<double> number_of(const Bytes& in, const Entry& entry, bool big_endian, std::uint64_t index = 0) {
    constexpr std::uint64_t sizes[] = {0, 0, 0, 2, 4, 8};
    if (index >= entry.count || entry.type < 3 || entry.type > 5) {
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(entry.value_at + index * sizes[entry.type]);
    switch (entry.type) {
        case 3:
        case 4: {
            const auto whole = in.number(at, entry.type == 3 ? 2 : 4, big_endian);
            return whole ? std::optional(static_cast<double>(*whole)) : std::nullopt;
        }
        case 5: {
            const auto numerator = in.number(at, 4, big_endian);
            const auto denominator = in.number(at + 4, 4, big_endian);
            if (!numerator || !denominator || *denominator == 0) {
                return std::nullopt;
            }
            return static_cast<double>(*numerator) / static_cast<double>(*denominator);
        }
        default:
            return std::nullopt;
    }
}

// The white point (318) or the primaries (319) of sRGB, which the WebP file's pixels are taken to be in: some
// writers (ImageMagick) state them for every picture.
bool states_srgb_colours(const Bytes& in, const Entry& entry, bool big_endian) {
    constexpr double white[] = {0.3127, 0.3290};
    constexpr double primaries[] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    const std::span<const double> srgb =
        entry.tag == white_point_tag ? std::span<const double>(white) : std::span<const double>(primaries);
    if (entry.type != 5 || entry.count != srgb.size()) {
        return false;
    }
    constexpr double tolerance = 0.0005;
    for (std::size_t i = 0; i < srgb.size(); ++i) {
        const std::optional<double> value = number_of(in, entry, big_endian, i);
        if (!value || std::abs(*value - srgb[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The first directory's tags: its profile (34675) and XMP (700) travel, as cwebp takes them; a screen's
// density, and sRGB's white point and primaries, may go. Everything else keeps the source: its notes (description,
// artist, copyright and the rest), IPTC and Photoshop blocks, and its EXIF and GPS directories, which cwebp does not
// carry either (their offsets count from the TIFF file's start). Further pages are counted by the decoder.
PictureMetadata tiff_metadata(std::string_view bytes) {
    PictureMetadata found;
    const Bytes in(bytes);
    const auto order = in.number(0, 1, true);
    const bool big_endian = order && *order == 'M';
    const auto version = in.number(2, 2, big_endian);
    if (!version || (*version != 42 && *version != 43)) {
        found.all_carried = false;
        return found;
    }
    const bool big_tiff = *version == 43;
    const int offset_bytes = big_tiff ? 8 : 4;
    const int count_bytes = big_tiff ? 8 : 2;
    const std::size_t entry_bytes = big_tiff ? 20 : 12;
    const auto directory = in.number(big_tiff ? 8 : 4, offset_bytes, big_endian);
    const auto entries =
        directory ? in.number(static_cast<std::size_t>(*directory), count_bytes, big_endian) : std::nullopt;
    if (!entries || *entries > 4096) {
        found.all_carried = false;
        return found;
    }
    std::optional<double> across;
    std::optional<double> down;
    std::optional<double> unit_metres = 0.0254;  // the inch, unless the page says otherwise
    bool density = false;
    for (std::uint64_t i = 0; i < *entries; ++i) {
        const std::uint64_t at = *directory + static_cast<std::uint64_t>(count_bytes) + i * entry_bytes;
        const auto tag = in.number(static_cast<std::size_t>(at), 2, big_endian);
        const auto type = in.number(static_cast<std::size_t>(at + 2), 2, big_endian);
        const auto count = in.number(static_cast<std::size_t>(at + 4), offset_bytes, big_endian);
        const auto value = in.number(static_cast<std::size_t>(at + 4 + offset_bytes), offset_bytes, big_endian);
        if (!tag || !type || !count || !value) {
            found.all_carried = false;
            break;
        }
        constexpr std::uint64_t type_sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
        const std::uint64_t size = *type < std::size(type_sizes) ? type_sizes[*type] * *count : 0;
        const Entry entry{*tag, *type, *count,
                          size <= static_cast<std::uint64_t>(offset_bytes) ? at + 4 + offset_bytes : *value};
        if (is_picture_tag(*tag) ||
            ((*tag == white_point_tag || *tag == primaries_tag) && states_srgb_colours(in, entry, big_endian))) {
            continue;
        }
        if (*tag == x_resolution_tag || *tag == y_resolution_tag) {
            density = true;
            (*tag == x_resolution_tag ? across : down) = number_of(in, entry, big_endian);
        } else if (*tag == resolution_unit_tag) {
            const std::optional<double> stated = number_of(in, entry, big_endian);
            constexpr double none = 0.0;
            constexpr double inch = 0.0254;
            constexpr double centimetre = 0.01;
            unit_metres = stated == 1.0   ? std::optional(none)
                          : stated == 2.0 ? std::optional(inch)
                          : stated == 3.0 ? std::optional(centimetre)
                                          : std::nullopt;
        } else if ((*tag == profile_tag || *tag == xmp_tag) && (*type == 1 || *type == 7)) {
            const auto data = in.run(entry.value_at, *count);
            if (*tag == profile_tag && data && is_rgb_profile(*data) && found.icc.empty()) {
                found.icc = *data;
            } else if (*tag == xmp_tag && data && found.xmp.empty()) {
                found.xmp = *data;
            } else {
                found.all_carried = false;
            }
        } else {
            found.all_carried = false;
        }
    }
    if (density) {
        found.all_carried =
            found.all_carried && across && down && unit_metres && is_screen_density(*across, *down, *unit_metres);
    }
    return found;
}

}  // namespace tarvelo::picture_metadata
