// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/picture_metadata.h"
#include "app/utils/phototowebp/picture_metadata_p.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "app/utils/phototowebp/byte_reader.h"

namespace tarvelo::picture_metadata {
namespace {

using Bytes = byte_reader::ByteReader;

// EXIF with the orientation of its first directory set to 1 (upright); as it was when there is none.
std::string upright_exif(std::string exif) {
    const Bytes in(exif);
    const auto head = in.number(0, 4, true);
    constexpr std::uint64_t intel = 0x49492A00;     // "II*\0"
    constexpr std::uint64_t motorola = 0x4D4D002A;  // "MM\0*"
    if (!head || (*head != intel && *head != motorola)) {
        return exif;
    }
    const bool big_endian = *head == motorola;
    const auto directory = in.number(4, 4, big_endian);
    const auto entries = directory ? in.number(*directory, 2, big_endian) : std::nullopt;
    if (!entries) {
        return exif;
    }
    for (std::uint64_t i = 0; i < *entries; ++i) {
        const std::uint64_t entry = *directory + 2 + i * 12;
        const auto tag = in.number(entry, 2, big_endian);
        const auto type = in.number(entry + 2, 2, big_endian);
        const auto count = in.number(entry + 4, 4, big_endian);
        if (!tag || !type || !count || !in.run(entry, 12)) {
            break;
        }
        if (*tag == 0x0112 && *type == 3 && *count == 1) {  // Orientation, one SHORT, in the entry itself
            exif[entry + 8] = big_endian ? '\0' : '\1';
            exif[entry + 9] = big_endian ? '\1' : '\0';
        }
    }
    return exif;
}

}  // namespace

bool is_rgb_profile(std::string_view profile) {
    return profile.size() >= 128 && profile.substr(16, 4) == "RGB ";
}

bool is_screen_density(double across, double down, double unit_metres) {
    if (across == 0 && down == 0) {
        return true;  // no density stated
    }
    if (across != down || across < 0) {
        return false;  // pixels that are not square, which no decoder here draws as such
    }
    if (unit_metres == 0) {
        return true;  // square pixels, and nothing more
    }
    // Screens run from 72 to 144 dots an inch (Qt writes the screen's, a Mac's shots 144); a print size is
    // stated above that, and stays with its source.
    constexpr double densest_screen = 144.5;
    return across * 0.0254 / unit_metres <= densest_screen;
}

bool is_padding(std::string_view rest) {
    return rest.find_first_not_of('\0') == std::string_view::npos;
}

PictureMetadata metadata_of(std::string_view bytes, image_completeness::ImageFormat format, const Decoder& decoder) {
    PictureMetadata found;
    switch (format) {
        case image_completeness::ImageFormat::jpeg:
            found = jpeg_metadata(bytes);
            break;
        case image_completeness::ImageFormat::png:
            found = png_metadata(bytes, decoder);
            break;
        case image_completeness::ImageFormat::tiff:
            found = tiff_metadata(bytes);
            break;
        case image_completeness::ImageFormat::gif:
            found = gif_metadata(bytes);
            break;
        case image_completeness::ImageFormat::bmp:
            found = bmp_metadata(bytes);
            break;
    }
    if (decoder.turned_upright && !found.exif.empty()) {
        found.exif = upright_exif(std::move(found.exif));
    }
    return found;
}

}  // namespace tarvelo::picture_metadata
