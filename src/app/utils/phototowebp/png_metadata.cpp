// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/picture_metadata_p.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/utils/phototowebp/byte_reader.h"

namespace tarvelo::picture_metadata {
namespace {

using Bytes = byte_reader::ByteReader;

constexpr std::string_view xmp_keyword = "XML:com.adobe.xmp";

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

bool is_xmp_chunk(std::string_view type, std::string_view data) {
    return type == "iTXt" && data.size() > xmp_keyword.size() && data.starts_with(xmp_keyword) &&
           data[xmp_keyword.size()] == '\0';
}

// pHYs: dots across and down per unit, and the unit (0 none, 1 the metre).
bool density_may_go(std::string_view data) {
    const Bytes in(data);
    const auto across = in.number(0, 4, true);
    const auto down = in.number(4, 4, true);
    const auto unit = in.number(8, 1, true);
    return data.size() == 9 && across && down && unit && *unit <= 1 &&
           is_screen_density(static_cast<double>(*across), static_cast<double>(*down), *unit == 1 ? 1.0 : 0.0);
}

// Chunks that the pixels hold whole once decoded: the header, palette and transparency, the data, the
// significant bits and a palette's histogram; and the time of the last change, which the file's own time
// holds.
bool is_picture_chunk(std::string_view type) {
    return type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "sBIT" || type == "hIST" ||
           type == "tIME";
}

}  // namespace

// Every chunk up to the end chunk, and whatever follows it. The colours: a profile (iCCP) travels; sRGB says
// what a WebP file without a profile means anyway; gAMA and cHRM, which PNG reads only without either, travel
// as the profile that the decoder made of them. Text chunks are notes, which keep the source.
PictureMetadata png_metadata(std::string_view bytes, const Decoder& decoder) {
    PictureMetadata found;
    const Bytes in(bytes);
    bool ended = false;
    bool profile = false;
    bool srgb = false;
    bool gamma_or_primaries = false;
    std::uint64_t at = 8;
    while (!ended) {
        const auto length = in.number(static_cast<std::size_t>(at), 4, true);
        const auto type = in.run(at + 4, 4);
        const auto data = length && type ? in.run(at + 8, *length) : std::nullopt;
        if (!data || !in.run(at + 8 + *length, 4)) {
            break;
        }
        at += 12 + *length;
        if (*type == "IEND") {
            ended = true;
        } else if (is_picture_chunk(*type) || (*type == "pHYs" && density_may_go(*data))) {
        } else if (*type == "iCCP") {
            found.all_carried = found.all_carried && !profile;
            profile = true;
        } else if (*type == "sRGB") {
            srgb = true;
        } else if (*type == "gAMA" || *type == "cHRM") {
            gamma_or_primaries = true;
        } else if (*type == "eXIf") {
            found.all_carried = found.all_carried && found.exif.empty();
            found.exif = found.exif.empty() ? *data : found.exif;
        } else if (const auto text = is_xmp_chunk(*type, *data) ? itxt_text(*data, xmp_keyword) : std::nullopt) {
            found.all_carried = found.all_carried && found.xmp.empty();
            found.xmp = found.xmp.empty() ? *text : found.xmp;
        } else {
            // Text chunks, compressed XMP, animation chunks (of which the decoder reads only the default
            // image), a background colour, and any chunk not known here.
            found.all_carried = false;
        }
    }
    if (!ended || !is_padding(bytes.substr(static_cast<std::size_t>(std::min<std::uint64_t>(at, bytes.size()))))) {
        found.all_carried = false;
    }
    if (profile || (gamma_or_primaries && !srgb)) {
        // The decoder's profile: a PNG's iCCP is compressed, and gAMA and cHRM are no profile at all. A profile
        // that libpng refuses (not a profile at all) is dropped, as by cwebp and every viewer.
        if (is_rgb_profile(decoder.profile)) {
            found.icc = decoder.profile;
        } else if (!profile || decoder.profile_refused || !decoder.profile.empty()) {
            found.all_carried = false;
        }
    }
    return found;
}

}  // namespace tarvelo::picture_metadata
