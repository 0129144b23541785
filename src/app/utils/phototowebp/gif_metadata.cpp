// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/picture_metadata_p.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/utils/phototowebp/byte_reader.h"

namespace tarvelo::picture_metadata {
namespace {

using Bytes = byte_reader::ByteReader;

constexpr std::uint64_t extension_block = 0x21;
constexpr std::uint64_t image_block = 0x2C;
constexpr std::uint64_t trailer = 0x3B;
constexpr std::uint64_t graphic_control = 0xF9;
constexpr std::uint64_t application = 0xFF;

// The size of a palette that `flags` announce, in bytes.
std::uint64_t palette_bytes(std::uint64_t flags) {
    return (flags & 0x80U) != 0 ? 3U << ((flags & 7U) + 1) : 0U;
}

// Sub-blocks from `from`: a length byte, that many bytes, until a length of 0; their bytes joined into
// `joined` when given. False when the bytes end first.
bool sub_blocks(const Bytes& in, std::uint64_t& from, std::string* joined) {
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
}

}  // namespace

// Every block up to the trailer, and whatever follows it: frames and their graphic control (delays,
// disposal, transparency) and the loop extension are the animation; a profile in "ICCRGBG1012" application
// blocks travels, as gif2webp takes it. Comments, plain text, XMP ("XMP DataXMP", whose sub-blocks' lengths
// are part of the packet) and any other application block keep the source, and so does a pixel aspect ratio
// other than square, which the decoder does not apply.
PictureMetadata gif_metadata(std::string_view bytes) {
    PictureMetadata found;
    const Bytes in(bytes);
    const auto flags = in.number(10, 1, true);
    const auto aspect = in.number(12, 1, true);
    if (!flags || !aspect || *aspect != 0) {
        found.all_carried = false;
        return found;
    }
    std::uint64_t at = 13 + palette_bytes(*flags);
    bool ended = false;
    while (!ended) {
        const auto block = in.number(static_cast<std::size_t>(at), 1, true);
        if (!block) {
            break;
        }
        if (*block == trailer) {
            ended = true;
            ++at;
        } else if (*block == image_block) {
            const auto image_flags = in.number(static_cast<std::size_t>(at + 9), 1, true);
            if (!image_flags) {
                break;
            }
            at += 10 + palette_bytes(*image_flags) + 1;  // the descriptor, its palette, the LZW code size
            if (!sub_blocks(in, at, nullptr)) {
                break;
            }
        } else if (*block == extension_block) {
            const auto label = in.number(static_cast<std::size_t>(at + 1), 1, true);
            const auto name = in.run(at + 2, 12);
            at += 2;
            std::string profile;
            bool is_profile = false;
            if (label && *label == application && name && (*name)[0] == '\x0B') {
                const std::string_view application_name = name->substr(1);
                at += 12;
                is_profile = application_name == "ICCRGBG1012";
                found.all_carried = found.all_carried && (is_profile || application_name == "NETSCAPE2.0" ||
                                                          application_name == "ANIMEXTS1.0");
            } else if (!label || *label != graphic_control) {
                found.all_carried = false;
            }
            if (!sub_blocks(in, at, is_profile ? &profile : nullptr)) {
                break;
            }
            if (is_profile && is_rgb_profile(profile) && found.icc.empty()) {
                found.icc = std::move(profile);
            } else if (is_profile) {
                found.all_carried = false;
            }
        } else {
            break;
        }
    }
    if (!ended || !is_padding(bytes.substr(static_cast<std::size_t>(std::min<std::uint64_t>(at, bytes.size()))))) {
        found.all_carried = false;
    }
    return found;
}

}  // namespace tarvelo::picture_metadata
