// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <QImage>

class QImageReader;

// An animated GIF as an animated WebP file, through libwebp's own animation encoder: every frame as Qt's GIF
// reader composes it on the whole screen, with its delay, and the loop count.
namespace tarvelo::webp_animation {

/// WebP's loop count (0: for ever) for the loop count that Qt reports for a GIF: -1 for ever; 0 when the
/// file has no loop extension, which plays once; n > 0 repeats n times after the first play, as gif2webp
/// and browsers read it.
int webp_loop_count(int qt_loop_count);

/// An animated WebP file in the memory that libwebp assembled it in, given back when it goes: the file is never
/// copied whole.
class AnimatedFile {
public:
    /// Takes over `size` bytes that libwebp allocated.
    AnimatedFile(std::uint8_t* bytes, std::size_t size);
    /// The file's bytes.
    std::string_view bytes() const { return {reinterpret_cast<const char*>(bytes_.get()), size_}; }

private:
    struct Free {
        void operator()(std::uint8_t* bytes) const;
    };
    std::unique_ptr<std::uint8_t, Free> bytes_;
    std::size_t size_ = 0;
};

/// The reader's images, from `first` (already read: the reader's first image, handed over so that no copy of
/// it is left to share the reader's canvas) on to the `frames`-th, encoded one at a time as they are read into an
/// animated, lossy WebP file at `quality` with method 6, every other setting at libwebp's defaults. Nothing when
/// a frame cannot be read or encoded, or differs in size.
std::optional<AnimatedFile> encode(QImageReader& reader, QImage first, int frames, int quality);

}  // namespace tarvelo::webp_animation
