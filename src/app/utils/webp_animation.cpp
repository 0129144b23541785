// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/webp_animation.h"

#include <limits>
#include <memory>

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

// One frame handed to the encoder, which takes its own copy (in ARGB, as it works).
bool add_frame(WebPAnimEncoder* encoder, const QImage& frame, const QSize& canvas, int timestamp,
               const WebPConfig& config) {
    if (frame.isNull() || frame.size() != canvas) {
        return false;
    }
    const QImage pixels = frame.convertToFormat(QImage::Format_RGBA8888);
    WebPPicture picture;
    if (WebPPictureInit(&picture) == 0) {
        return false;
    }
    picture.use_argb = 1;
    picture.width = pixels.width();
    picture.height = pixels.height();
    const bool added =
        WebPPictureImportRGBA(&picture, pixels.constBits(), static_cast<int>(pixels.bytesPerLine())) != 0 &&
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config) != 0;
    WebPPictureFree(&picture);
    return added;
}

}  // namespace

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

std::optional<std::string> encode(QImageReader& reader, const QImage& first, int frames, int quality) {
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
    // Each frame is read into the same image and goes to the encoder at once: one decoded frame at a time.
    QImage frame = first;
    int timestamp = 0;
    for (int index = 0; index < frames; ++index) {
        if (index > 0 && (!reader.read(&frame) || frame.isNull())) {
            return std::nullopt;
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
    std::string file(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    return file;
}

}  // namespace tarvelo::webp_animation
