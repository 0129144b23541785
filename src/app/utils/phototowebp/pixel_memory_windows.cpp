// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/pixel_memory.h"

// The decoder's own allocation serves here: pages cannot be handed back from the middle of a heap block.
namespace tarvelo::pixel_memory {

QImage blank_image(QSize, QImage::Format) {
    return {};
}

void release_pages(const std::uint8_t*, const std::uint8_t*) {}

}  // namespace tarvelo::pixel_memory
