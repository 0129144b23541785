// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/picture_metadata.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/utils/byte_reader.h"

namespace tarvelo::picture_metadata {
namespace {

using image_completeness::ImageFormat;

using Bytes = byte_reader::ByteReader;

// A profile that describes RGB data: the pixels go to WebP as RGB whatever the source held, so a grey or
// CMYK profile would describe other data than the WebP file's.
bool is_rgb_profile(std::string_view profile) {
    return profile.size() >= 128 && profile.substr(16, 4) == "RGB ";
}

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

// --- JPEG ---------------------------------------------------------------------------------------------------

constexpr std::string_view exif_signature("Exif\0\0", 6);
constexpr std::string_view xmp_signature("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view icc_signature("ICC_PROFILE\0", 12);

// The segments before the first scan, as cwebp reads them: the first EXIF and the first XMP segment, and
// the profile put together from its numbered parts, which must be 1 to their stated count, each once.
PictureMetadata jpeg_metadata(std::string_view bytes) {
    PictureMetadata found;
    const Bytes in(bytes);
    std::array<std::optional<std::string_view>, 256> parts{};
    int part_count = 0;
    int stated_count = 0;
    bool parts_valid = true;
    std::size_t at = 2;  // past the start of the image
    for (;;) {
        // Fill bytes before a marker are allowed; anything else between segments ends the walk.
        const auto ff = in.number(at, 1, true);
        if (!ff || *ff != 0xFF) {
            break;
        }
        auto marker = in.number(at + 1, 1, true);
        ++at;
        while (marker && *marker == 0xFF) {
            marker = in.number(++at, 1, true);
        }
        if (!marker || *marker == 0xDA || *marker == 0xD9) {
            break;
        }
        ++at;
        if ((*marker >= 0xD0 && *marker <= 0xD8) || *marker == 0x01) {
            continue;
        }
        const auto length = in.number(at, 2, true);
        const auto data = length && *length >= 2 ? in.run(at + 2, *length - 2) : std::nullopt;
        if (!data) {
            break;
        }
        at += static_cast<std::size_t>(*length);
        if (*marker == 0xE1 && data->size() > exif_signature.size() && data->starts_with(exif_signature)) {
            if (found.exif.empty()) {
                found.exif = data->substr(exif_signature.size());
            }
        } else if (*marker == 0xE1 && data->size() > xmp_signature.size() && data->starts_with(xmp_signature)) {
            if (found.xmp.empty()) {
                found.xmp = data->substr(xmp_signature.size());
            }
        } else if (*marker == 0xE2 && data->size() > icc_signature.size() + 2 && data->starts_with(icc_signature)) {
            const auto sequence = static_cast<unsigned char>((*data)[icc_signature.size()]);
            const auto count = static_cast<unsigned char>((*data)[icc_signature.size() + 1]);
            if (sequence == 0 || count == 0 || (stated_count != 0 && count != stated_count) || parts[sequence]) {
                parts_valid = false;
            }
            stated_count = count;
            parts[sequence] = data->substr(icc_signature.size() + 2);
            ++part_count;
        }
    }
    if (part_count > 0) {
        std::string profile;
        for (int i = 1; parts_valid && i <= stated_count; ++i) {
            parts_valid = parts[static_cast<std::size_t>(i)].has_value() && part_count == stated_count;
            profile += parts_valid ? *parts[static_cast<std::size_t>(i)] : std::string_view();
        }
        if (parts_valid && is_rgb_profile(profile)) {
            found.icc = std::move(profile);
        } else {
            found.all_carried = false;
        }
    }
    return found;
}

// --- PNG ----------------------------------------------------------------------------------------------------

// iTXt: keyword, 0, compression flag, method, language, 0, translated keyword, 0, text. The text when it is
// stored uncompressed; nothing otherwise.
std::optional<std::string_view> itxt_text(std::string_view data, std::string_view keyword) {
    if (!data.starts_with(keyword) || data.size() < keyword.size() + 3 || data[keyword.size()] != '\0' ||
        data[keyword.size() + 1] != '\0') {
        return std::nullopt;
    }
    std::size_t at = keyword.size() + 3;
    for (int field = 0; field < 2; ++field) {
        const std::size_t end = data.find('\0', at);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        at = end + 1;
    }
    return data.substr(at);
}

// The chunks, in order, up to the end chunk: the profile is the decoder's (a PNG's is compressed), but only
// where the file has one; an animation control chunk before the image data makes an animated PNG, of which
// the decoder reads only the default image.
PictureMetadata png_metadata(std::string_view bytes, const Decoder& decoder) {
    PictureMetadata found;
    const Bytes in(bytes);
    constexpr std::string_view xmp_keyword = "XML:com.adobe.xmp";
    bool image_data = false;
    bool profile = false;
    for (std::uint64_t at = 8;;) {
        const auto length = in.number(static_cast<std::size_t>(at), 4, true);
        const auto type = in.run(at + 4, 4);
        const auto data = length && type ? in.run(at + 8, *length) : std::nullopt;
        if (!data || *type == "IEND") {
            break;
        }
        at += 12 + *length;
        if (*type == "IDAT") {
            image_data = true;
        } else if (*type == "acTL" && !image_data) {
            found.all_carried = false;
        } else if (*type == "iCCP" && !profile) {
            profile = true;
        } else if (*type == "eXIf" && found.exif.empty()) {
            found.exif = *data;
        } else if (*type == "iTXt" && data->starts_with(xmp_keyword) && data->size() > xmp_keyword.size() &&
                   (*data)[xmp_keyword.size()] == '\0') {
            const auto text = itxt_text(*data, xmp_keyword);
            if (!text) {
                found.all_carried = false;  // compressed: not read here
            } else if (found.xmp.empty()) {
                found.xmp = *text;
            }
        } else if ((*type == "tEXt" || *type == "zTXt" || *type == "iTXt") && data->starts_with("Raw profile type ")) {
            found.all_carried = false;  // ImageMagick's hex-coded EXIF or XMP
        }
    }
    // A profile that libpng refuses (not a profile at all) is dropped, as by cwebp and every viewer.
    if (profile && is_rgb_profile(decoder.profile)) {
        found.icc = decoder.profile;
    } else if (profile && (decoder.profile_refused || !decoder.profile.empty())) {
        found.all_carried = false;
    }
    return found;
}

// --- TIFF ---------------------------------------------------------------------------------------------------

// The first directory's profile (34675) and XMP (700), as cwebp takes them. Its EXIF and GPS directories
// (34665, 34853) are not carried, as cwebp does not carry them either (their offsets count from the TIFF
// file's start): such a source stays.
PictureMetadata tiff_metadata(std::string_view bytes) {
    PictureMetadata found;
    const Bytes in(bytes);
    const auto order = in.number(0, 1, true);
    const bool big_endian = order && *order == 'M';
    const auto version = in.number(2, 2, big_endian);
    if (!version || (*version != 42 && *version != 43)) {
        return found;
    }
    const bool big_tiff = *version == 43;
    const int offset_bytes = big_tiff ? 8 : 4;
    const int count_bytes = big_tiff ? 8 : 2;
    const std::size_t entry_bytes = big_tiff ? 20 : 12;
    const auto directory = in.number(big_tiff ? 8 : 4, offset_bytes, big_endian);
    const auto entries =
        directory ? in.number(static_cast<std::size_t>(*directory), count_bytes, big_endian) : std::nullopt;
    if (!entries) {
        return found;
    }
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(*entries, 4096); ++i) {
        const std::uint64_t entry = *directory + static_cast<std::uint64_t>(count_bytes) + i * entry_bytes;
        if (entry > in.size()) {
            break;
        }
        const auto at = static_cast<std::size_t>(entry);
        const auto tag = in.number(at, 2, big_endian);
        const auto type = in.number(at + 2, 2, big_endian);
        const auto count = in.number(at + 4, offset_bytes, big_endian);
        const auto value = in.number(at + 4 + static_cast<std::size_t>(offset_bytes), offset_bytes, big_endian);
        if (!tag || !type || !count || !value) {
            break;
        }
        if (*tag == 34665 || *tag == 34853) {  // the EXIF and GPS directories
            found.all_carried = false;
            continue;
        }
        if ((*tag != 34675 && *tag != 700) || (*type != 1 && *type != 7)) {
            continue;
        }
        // Bytes: in the entry itself when they fit there.
        const std::uint64_t from =
            *count <= static_cast<std::uint64_t>(offset_bytes) ? entry + 4 + offset_bytes : *value;
        const auto data = in.run(from, *count);
        if (*tag == 34675) {
            if (data && is_rgb_profile(*data)) {
                found.icc = *data;
            } else {
                found.all_carried = false;
            }
        } else if (data) {
            found.xmp = *data;
        } else {
            found.all_carried = false;
        }
    }
    return found;
}

// --- GIF and BMP --------------------------------------------------------------------------------------------

// A GIF's application extensions, as gif2webp reads them: a profile in "ICCRGBG1012" sub-blocks travels; XMP
// in "XMP DataXMP" (its sub-blocks' lengths are part of the packet) is not read here, so such a source stays.
PictureMetadata gif_metadata(std::string_view bytes) {
    PictureMetadata found;
    const Bytes in(bytes);
    const auto flags = in.number(10, 1, true);
    if (!flags) {
        return found;
    }
    std::uint64_t at = 13 + ((*flags & 0x80U) != 0 ? 3U << ((*flags & 7U) + 1) : 0U);
    // Sub-blocks from `at`: a length byte, that many bytes, until a length of 0; their bytes joined.
    const auto blocks = [&in](std::uint64_t& from, std::string* joined) {
        for (;;) {
            const auto length = in.number(static_cast<std::size_t>(from), 1, true);
            const auto data = length ? in.run(from + 1, *length) : std::nullopt;
            if (!data) {
                return false;
            }
            from += 1 + *length;
            if (*length == 0) {
                return true;
            }
            if (joined != nullptr) {
                *joined += *data;
            }
        }
    };
    for (;;) {
        const auto block = in.number(static_cast<std::size_t>(at), 1, true);
        if (block && *block == 0x21) {
            const auto label = in.number(static_cast<std::size_t>(at + 1), 1, true);
            const auto name = in.run(at + 2, 12);
            at += 2;
            if (label && *label == 0xFF && name && ((*name)[0] == '\x0B')) {
                at += 12;
                if (name->substr(1) == "ICCRGBG1012") {
                    std::string profile;
                    if (!blocks(at, &profile)) {
                        break;
                    }
                    if (is_rgb_profile(profile) && found.icc.empty()) {
                        found.icc = std::move(profile);
                    } else {
                        found.all_carried = false;
                    }
                    continue;
                }
                if (name->substr(1) == "XMP DataXMP") {
                    found.all_carried = false;
                }
            }
            if (!blocks(at, nullptr)) {
                break;
            }
        } else if (block && *block == 0x2C) {
            const auto image_flags = in.number(static_cast<std::size_t>(at + 9), 1, true);
            if (!image_flags) {
                break;
            }
            at += 10 + ((*image_flags & 0x80U) != 0 ? 3U << ((*image_flags & 7U) + 1) : 0U) + 1;
            if (!blocks(at, nullptr)) {
                break;
            }
        } else {
            break;  // the trailer, or what the completeness check has refused already
        }
    }
    return found;
}

// A BMP whose version 5 header says its profile is embedded (bV5CSType "MBED"): Qt's reader leaves the
// pixels as they are and ignores the profile, which the WebP file carries. A linked profile names a file
// elsewhere, which does not travel either way.
PictureMetadata bmp_metadata(std::string_view bytes) {
    PictureMetadata found;
    const Bytes in(bytes);
    constexpr std::size_t header_at = 14;
    constexpr std::uint64_t embedded = 0x4D424544;  // "MBED"
    const auto header_size = in.number(header_at, 4, false);
    const auto colour_space = in.number(header_at + 56, 4, false);
    if (!header_size || *header_size < 124 || !colour_space || *colour_space != embedded) {
        return found;
    }
    const auto offset = in.number(header_at + 112, 4, false);
    const auto size = in.number(header_at + 116, 4, false);
    const auto profile = offset && size ? in.run(header_at + *offset, *size) : std::nullopt;
    if (profile && is_rgb_profile(*profile)) {
        found.icc = *profile;
    } else {
        found.all_carried = false;
    }
    return found;
}

}  // namespace

PictureMetadata metadata_of(std::string_view bytes, ImageFormat format, const Decoder& decoder) {
    PictureMetadata found;
    switch (format) {
        case ImageFormat::jpeg:
            found = jpeg_metadata(bytes);
            break;
        case ImageFormat::png:
            found = png_metadata(bytes, decoder);
            break;
        case ImageFormat::tiff:
            found = tiff_metadata(bytes);
            break;
        case ImageFormat::gif:
            found = gif_metadata(bytes);
            break;
        case ImageFormat::bmp:
            found = bmp_metadata(bytes);
            break;
    }
    if (decoder.turned_upright && !found.exif.empty()) {
        found.exif = upright_exif(std::move(found.exif));
    }
    return found;
}

}  // namespace tarvelo::picture_metadata
