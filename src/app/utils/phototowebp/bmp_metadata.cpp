// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/picture_metadata_p.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/utils/phototowebp/byte_reader.h"

namespace tarvelo::picture_metadata {
namespace {

using Bytes = byte_reader::ByteReader;

constexpr std::size_t header_at = 14;
constexpr std::uint64_t embedded = 0x4D424544;         // "MBED"
constexpr std::uint64_t srgb = 0x73524742;             // "sRGB"
constexpr std::uint64_t windows_colours = 0x57696E20;  // "Win ", the system's own: sRGB

}  // namespace

// The header's density may go when it is a screen's; a version 4 or 5 header's colour space must be sRGB or
// an embedded profile (bV5CSType "MBED"), which travels: Qt's reader leaves the pixels as they are and ignores
// the profile. A linked profile names a file elsewhere, and calibrated endpoints with their gamma are no
// profile that travels: such a source stays.
PictureMetadata bmp_metadata(std::string_view bytes) {
    PictureMetadata found;
    const Bytes in(bytes);
    const auto header_size = in.number(header_at, 4, false);
    if (header_size && *header_size >= 40) {
        const auto across = in.number(header_at + 24, 4, false);
        const auto down = in.number(header_at + 28, 4, false);
        found.all_carried = across && down &&
                            is_screen_density(static_cast<double>(static_cast<std::int32_t>(*across)),
                                              static_cast<double>(static_cast<std::int32_t>(*down)), 1.0);
    }
    if (!header_size || *header_size < 108) {
        return found;
    }
    const auto colour_space = in.number(header_at + 56, 4, false);
    if (colour_space && (*colour_space == srgb || *colour_space == windows_colours)) {
        return found;
    }
    const auto offset = *header_size >= 124 ? in.number(header_at + 112, 4, false) : std::nullopt;
    const auto size = *header_size >= 124 ? in.number(header_at + 116, 4, false) : std::nullopt;
    const auto profile =
        colour_space && *colour_space == embedded && offset && size ? in.run(header_at + *offset, *size) : std::nullopt;
    if (profile && is_rgb_profile(*profile)) {
        found.icc = *profile;
    } else {
        found.all_carried = false;
    }
    return found;
}

}  // namespace tarvelo::picture_metadata
