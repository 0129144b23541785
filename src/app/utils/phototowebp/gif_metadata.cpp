// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/picture_metadata_p.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>

#include "app/utils/phototowebp/byte_reader.h"

namespace tarvelo::picture_metadata {
namespace {

// Numbers and runs of bytes at offsets of a device, read through a window of its own that moves forward with the
// walk: a GIF's metadata is found without the file held in memory. Nothing when a read would leave the device, or
// a run is longer than the window (no GIF block is: their lengths are one byte).
class DeviceBytes {
public:
    explicit DeviceBytes(QIODevice& device) : device_(device), size_(static_cast<std::uint64_t>(device.size())) {}

    std::uint64_t size() const { return size_; }

    std::optional<std::uint64_t> number(std::uint64_t at, int count, bool big_endian) {
        const auto bytes = run(at, static_cast<std::uint64_t>(count));
        if (!bytes) {
            return std::nullopt;
        }
        return byte_reader::ByteReader(*bytes).number(0, count, big_endian);
    }

    // Valid until the next read.
    std::optional<std::string_view> run(std::uint64_t at, std::uint64_t count) {
        if (at > size_ || count > size_ - at || count > window_.size()) {
            return std::nullopt;
        }
        if (at < start_ || at + count > start_ + filled_) {
            const std::uint64_t length = std::min<std::uint64_t>(window_.size(), size_ - at);
            if (!device_.seek(static_cast<qint64>(at)) ||
                device_.read(window_.data(), static_cast<qint64>(length)) != static_cast<qint64>(length)) {
                filled_ = 0;
                return std::nullopt;
            }
            start_ = at;
            filled_ = static_cast<std::size_t>(length);
        }
        return std::string_view(window_.data() + (at - start_), static_cast<std::size_t>(count));
    }

    // True when nothing but padding follows `at`.
    bool padding_from(std::uint64_t at) {
        for (; at < size_; at += window_.size()) {
            const auto rest = run(at, std::min<std::uint64_t>(window_.size(), size_ - at));
            if (!rest || !is_padding(*rest)) {
                return false;
            }
        }
        return true;
    }

private:
    QIODevice& device_;
    std::uint64_t size_;
    std::array<char, 1 << 16> window_{};
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

using Bytes = DeviceBytes;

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
bool sub_blocks(Bytes& in, std::uint64_t& from, std::string* joined) {
    for (;;) {
        const auto length = in.number(from, 1, true);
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
PictureMetadata gif_metadata_of(QIODevice& device) {
    PictureMetadata found;
    Bytes in(device);
    const auto flags = in.number(10, 1, true);
    const auto aspect = in.number(12, 1, true);
    if (!flags || !aspect || *aspect != 0) {
        found.all_carried = false;
        return found;
    }
    std::uint64_t at = 13 + palette_bytes(*flags);
    bool ended = false;
    while (!ended) {
        const auto block = in.number(at, 1, true);
        if (!block) {
            break;
        }
        if (*block == trailer) {
            ended = true;
            ++at;
        } else if (*block == image_block) {
            const auto image_flags = in.number(at + 9, 1, true);
            if (!image_flags) {
                break;
            }
            at += 10 + palette_bytes(*image_flags) + 1;  // the descriptor, its palette, the LZW code size
            if (!sub_blocks(in, at, nullptr)) {
                break;
            }
        } else if (*block == extension_block) {
            const auto label = in.number(at + 1, 1, true);
            const auto run = in.run(at + 2, 12);
            const std::optional<std::string> name = run ? std::optional<std::string>(*run) : std::nullopt;
            at += 2;
            std::string profile;
            bool is_profile = false;
            if (label && *label == application && name && (*name)[0] == '\x0B') {
                const std::string_view application_name = std::string_view(*name).substr(1);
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
    if (!ended || !in.padding_from(at)) {
        found.all_carried = false;
    }
    return found;
}

PictureMetadata gif_metadata(std::string_view bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    if (!device.open(QIODevice::ReadOnly)) {
        PictureMetadata unread;
        unread.all_carried = false;
        return unread;
    }
    return gif_metadata_of(device);
}

}  // namespace tarvelo::picture_metadata
