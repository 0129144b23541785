// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <QImage>
#include <QSize>

// Memory for the converter's decoded pixels: a photo is held whole once, and given back band by band as its
// rows go to the encoder, so that the decoded picture and the encoder's copy are never both whole in memory.
namespace tarvelo::pixel_memory {

/// A blank image of this size and format in memory of its own, asked for in huge pages where the system
/// offers them (a photo then costs a few dozen page faults instead of tens of thousands); null, so that the
/// decoder allocates as usual, where that is not worth it or not offered.
QImage blank_image(QSize size, QImage::Format format);

/// Gives the whole pages within a run of bytes back to the system at once; they read as zeros afterwards.
/// Does nothing where the system offers no such call.
void release_pages(const std::uint8_t* from, const std::uint8_t* to);

}  // namespace tarvelo::pixel_memory
