// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include <QImage>

class QImageReader;

// An animated GIF as an animated WebP file, through libwebp's own animation encoder: every frame as Qt's GIF
// reader composes it on the whole screen, with its delay, and the loop count.
namespace tarvelo::webp_animation {

/// WebP's loop count (0: for ever) for the loop count that Qt reports for a GIF: -1 for ever; 0 when the
/// file has no loop extension, which plays once; n > 0 repeats n times after the first play, as gif2webp
/// and browsers read it.
int webp_loop_count(int qt_loop_count);

/// The reader's images, from `first` (already read: the reader's first image, handed over so that no copy of
/// it is left to share the reader's canvas) on to the `frames`-th, encoded one at a time as they are read into an
/// animated, lossy WebP file at `quality` with method 6, every other setting at libwebp's defaults. Nothing when
/// a frame cannot be read or encoded, or differs in size.
std::optional<std::string> encode(QImageReader& reader, QImage first, int frames, int quality);

}  // namespace tarvelo::webp_animation
