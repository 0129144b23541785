// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/picture_metadata_p.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/utils/phototowebp/byte_reader.h"

namespace tarvelo::picture_metadata {
namespace {

using Bytes = byte_reader::ByteReader;

constexpr std::string_view exif_signature("Exif\0\0", 6);
constexpr std::string_view xmp_signature("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view extension_signature("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr std::string_view icc_signature("ICC_PROFILE\0", 12);
constexpr std::size_t guid_length = 32;

bool is_picture_marker(unsigned marker) {
    // Frame headers (C0 to CF but C4, C8 and CC), Huffman and arithmetic tables, quantisation tables, restart
    // interval, line count, hierarchical progression and reference expansion.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    return frame || marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD || marker == 0xDC ||
           marker == 0xDE || marker == 0xDF;
}

// A JFIF header: its density may go when it says no more than a screen's default; its thumbnail is a copy of
// the picture. A JFXX extension holds only a thumbnail.
bool jfif_may_go(std::string_view data) {
    if (data.starts_with(std::string_view("JFXX\0", 5))) {
        return true;
    }
    const Bytes in(data);
    const auto units = in.number(7, 1, true);
    const auto across = in.number(8, 2, true);
    const auto down = in.number(10, 2, true);
    if (!data.starts_with(std::string_view("JFIF\0", 5)) || !units || !across || !down || *units > 2) {
        return false;
    }
    constexpr double unit_metres[] = {0.0, 0.0254, 0.01};
    return is_screen_density(static_cast<double>(*across), static_cast<double>(*down), unit_metres[*units]);
}

// The end of the entropy-coded data that starts at `at`: the next marker that is neither a stuffed zero nor a
// restart marker.
std::size_t scan_end(std::string_view bytes, std::size_t at) {
    for (;;) {
        at = bytes.find('\xFF', at);
        if (at == std::string_view::npos || at + 1 >= bytes.size()) {
            return bytes.size();
        }
        const auto next = static_cast<unsigned char>(bytes[at + 1]);
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            at += 2;
        } else if (next == 0xFF) {
            ++at;  // fill before a marker
        } else {
            return at;
        }
    }
}

// The parts of an ICC profile, numbered 1 to their stated count, each once.
class ProfileParts {
public:
    void add(std::string_view data) {
        const auto sequence = static_cast<unsigned char>(data[0]);
        const auto count = static_cast<unsigned char>(data[1]);
        if (sequence == 0 || count == 0 || (stated_ != 0 && count != stated_) || parts_[sequence]) {
            valid_ = false;
        }
        stated_ = count;
        parts_[sequence] = data.substr(2);
        ++found_;
    }
    bool any() const { return found_ > 0; }
    std::optional<std::string> whole() const {
        std::string profile;
        for (int i = 1; valid_ && found_ == stated_ && i <= stated_; ++i) {
            if (!parts_[static_cast<std::size_t>(i)]) {
                return std::nullopt;
            }
            profile += *parts_[static_cast<std::size_t>(i)];
        }
        return valid_ && found_ == stated_ ? std::optional(profile) : std::nullopt;
    }

private:
    std::array<std::optional<std::string_view>, 256> parts_{};
    int found_ = 0;
    int stated_ = 0;
    bool valid_ = true;
};

// The parts of an Extended XMP packet: its GUID, the full length that each part states, and each part's bytes
// by offset.
struct ExtendedXmp {
    std::string_view guid;
    std::optional<std::uint64_t> length;
    std::map<std::uint64_t, std::string_view> parts;
    bool valid = true;

    void add(std::string_view data) {
        const Bytes in(data);
        const auto full = in.number(guid_length, 4, true);
        const auto offset = in.number(guid_length + 4, 4, true);
        const std::string_view id = data.substr(0, guid_length);
        if (!full || !offset || (!guid.empty() && id != guid) || (length && *length != *full) ||
            !parts.emplace(*offset, data.substr(guid_length + 8)).second) {
            valid = false;
            return;
        }
        guid = id;
        length = full;
    }

    // The packet's bytes when its parts follow one another from the start to the stated length.
    std::optional<std::string> whole() const {
        std::string packet;
        for (const auto& [offset, part] : parts) {
            if (offset != packet.size()) {
                return std::nullopt;
            }
            packet += part;
        }
        return valid && length && packet.size() == *length ? std::optional(packet) : std::nullopt;
    }
};

enum class Segment { picture, scan, may_go, exif, xmp, xmp_extension, profile_part, keeps };

Segment kind_of(unsigned marker, std::string_view data) {
    const bool app1 = marker == 0xE1;
    if (marker == 0xDA) {
        return Segment::scan;
    }
    if (is_picture_marker(marker)) {
        return Segment::picture;
    }
    if ((marker == 0xE0 && jfif_may_go(data)) || (marker == 0xEE && data.starts_with("Adobe"))) {
        return Segment::may_go;  // Adobe's colour transform is applied to the pixels by the decoder
    }
    if (app1 && data.size() > exif_signature.size() && data.starts_with(exif_signature)) {
        return Segment::exif;
    }
    if (app1 && data.size() > xmp_signature.size() && data.starts_with(xmp_signature)) {
        return Segment::xmp;
    }
    if (app1 && data.size() > extension_signature.size() + guid_length + 8 && data.starts_with(extension_signature)) {
        return Segment::xmp_extension;
    }
    if (marker == 0xE2 && data.size() > icc_signature.size() + 2 && data.starts_with(icc_signature)) {
        return Segment::profile_part;
    }
    // Notes (COM), IPTC captions (APP13), further pictures (MPF) and any segment not known here.
    return Segment::keeps;
}

}  // namespace

// Every segment from the start of the image to its end, scans included, and whatever follows the end.
PictureMetadata jpeg_metadata(std::string_view bytes) {
    PictureMetadata found;
    const Bytes in(bytes);
    ProfileParts profile;
    ExtendedXmp extended;
    bool exif = false;
    bool xmp = false;
    bool ended = false;
    std::size_t at = 2;  // past the start of the image
    while (!ended) {
        const auto ff = in.number(at, 1, true);
        if (!ff || *ff != 0xFF) {
            break;  // anything else between segments
        }
        while (at + 1 < bytes.size() && bytes[at + 1] == '\xFF') {
            ++at;  // fill bytes before a marker
        }
        const auto marker = in.number(at + 1, 1, true);
        if (!marker) {
            break;
        }
        at += 2;
        if (*marker == 0xD9) {
            ended = true;
            break;
        }
        if ((*marker >= 0xD0 && *marker <= 0xD7) || *marker == 0x01) {
            continue;
        }
        const auto length = in.number(at, 2, true);
        const auto data = length && *length >= 2 ? in.run(at + 2, *length - 2) : std::nullopt;
        if (!data) {
            break;
        }
        at += static_cast<std::size_t>(*length);
        switch (kind_of(static_cast<unsigned>(*marker), *data)) {
            case Segment::scan:
                at = scan_end(bytes, at);
                break;
            case Segment::picture:
            case Segment::may_go:
                break;
            case Segment::exif:
                // The first travels, as cwebp takes it; a second would be lost.
                found.all_carried = found.all_carried && !exif;
                found.exif = exif ? found.exif : data->substr(exif_signature.size());
                exif = true;
                break;
            case Segment::xmp:
                found.all_carried = found.all_carried && !xmp;
                found.xmp = xmp ? found.xmp : data->substr(xmp_signature.size());
                xmp = true;
                break;
            case Segment::xmp_extension:
                extended.add(data->substr(extension_signature.size()));
                break;
            case Segment::profile_part:
                profile.add(data->substr(icc_signature.size()));
                break;
            case Segment::keeps:
                found.all_carried = false;
                break;
        }
    }
    if (!ended || !is_padding(bytes.substr(std::min(at, bytes.size())))) {
        found.all_carried = false;  // a further picture or a video after the end, or a walk that went astray
    }
    if (profile.any()) {
        std::optional<std::string> whole = profile.whole();
        if (whole && is_rgb_profile(*whole)) {
            found.icc = std::move(*whole);
        } else {
            found.all_carried = false;
        }
    }
    if (!extended.parts.empty()) {
        const std::optional<std::string> extension = extended.whole();
        std::optional<std::string> joined =
            extension && xmp ? joined_xmp(found.xmp, extended.guid, *extension) : std::nullopt;
        if (joined) {
            found.xmp = std::move(*joined);
        } else {
            found.all_carried = false;
        }
    }
    return found;
}

}  // namespace tarvelo::picture_metadata
