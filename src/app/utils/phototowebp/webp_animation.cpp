// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/webp_animation.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include <webp/encode.h>
#include <webp/mux.h>

#include <QImage>
#include <QImageReader>

namespace tarvelo::webp_animation {
namespace {

struct EncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

// A GIF delay of 10 ms or less (0 in most such files) plays as 100 ms in browsers; gif2webp reads it so too.
constexpr int shortest_delay = 10;
constexpr int delay_for_shortest = 100;

// One frame handed to the encoder, which copies it into canvases of its own. Qt's 32-bit formats hold each
// pixel as the number 0xAARRGGBB (0xFFRRGGBB without alpha), as libwebp's ARGB pictures do, so the encoder reads
// the decoded frame where it lies: no converted copy, no imported one. It only reads the picture, which stays
// Qt's reader's canvas for the next frame.
bool add_frame(WebPAnimEncoder* encoder, const QImage& frame, const QSize& canvas, int timestamp,
               const WebPConfig& config) {
    if (frame.isNull() || frame.size() != canvas) {
        return false;
    }
    const bool as_is = frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32;
    const QImage pixels = as_is ? frame : frame.convertToFormat(QImage::Format_ARGB32);
    WebPPicture picture;
    if (pixels.isNull() || WebPPictureInit(&picture) == 0) {
        return false;
    }
    picture.use_argb = 1;
    picture.width = pixels.width();
    picture.height = pixels.height();
    picture.argb = const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(pixels.constBits()));
    picture.argb_stride = static_cast<int>(pixels.bytesPerLine() / 4);
    return WebPAnimEncoderAdd(encoder, &picture, timestamp, &config) != 0;
}

}  // namespace

AnimatedFile::AnimatedFile(std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

void AnimatedFile::Free::operator()(std::uint8_t* bytes) const {
    WebPFree(bytes);
}

int webp_loop_count(int qt_loop_count) {
    constexpr int most = 0xFFFF;  // WebP keeps 16 bits
    if (qt_loop_count < 0) {
        return 0;
    }
    if (qt_loop_count == 0) {
        return 1;
    }
    return qt_loop_count >= most ? most : qt_loop_count + 1;
}

std::optional<AnimatedFile> encode(QImageReader& reader, QImage first, int frames, int quality) {
    WebPConfig config;
    WebPAnimEncoderOptions options;
    if (WebPConfigInit(&config) == 0 || WebPAnimEncoderOptionsInit(&options) == 0 || first.isNull()) {
        return std::nullopt;
    }
    config.quality = static_cast<float>(quality);
    config.method = 6;
    options.anim_params.loop_count = webp_loop_count(reader.loopCount());
    const QSize canvas = first.size();
    const std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(
        WebPAnimEncoderNew(canvas.width(), canvas.height(), &options));
    if (!encoder) {
        return std::nullopt;
    }
    const auto delay = [&reader] {
        const int given = reader.nextImageDelay();  // after a read: that frame's own delay
        return given <= shortest_delay ? delay_for_shortest : given;
    };
    // Each frame goes to the encoder as soon as it is read. Qt's reader paints the next frame over its own
    // canvas, which this image shares: let go of it first, or the reader would copy the whole canvas before
    // painting.
    QImage frame = std::move(first);
    int timestamp = 0;
    for (int index = 0; index < frames; ++index) {
        if (index > 0) {
            frame = QImage();
            if (!reader.read(&frame) || frame.isNull()) {
                return std::nullopt;
            }
        }
        if (!add_frame(encoder.get(), frame, canvas, timestamp, config)) {
            return std::nullopt;
        }
        const int duration = delay();
        if (duration > std::numeric_limits<int>::max() - timestamp) {
            return std::nullopt;  // longer than WebP's timestamps reach
        }
        timestamp += duration;
    }
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, &config) == 0 ||
        WebPAnimEncoderAssemble(encoder.get(), &assembled) == 0) {
        WebPDataClear(&assembled);
        return std::nullopt;
    }
    return AnimatedFile(const_cast<std::uint8_t*>(assembled.bytes), assembled.size);
}

}  // namespace tarvelo::webp_animation
