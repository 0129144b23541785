// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/pixel_memory.h"

#include <cstddef>
#include <memory>

#include <sys/mman.h>
#include <unistd.h>

namespace tarvelo::pixel_memory {
namespace {

// Backs large images with private anonymous mappings, whose ownership passes to the QImage, which
// calls `unmap` when its last copy goes. Whole pages inside a mapping can be given back while the
// image still stands, so rows must be read before `release_pages` covers them.
struct Mapping {
    void* start;
    std::size_t length;
};

void unmap(void* mapping) {
    const auto* region = static_cast<Mapping*>(mapping);
    munmap(region->start, region->length);
    delete region;
}

}  // namespace

QImage blank_image(QSize size, QImage::Format format) {
    constexpr std::size_t worth_it = std::size_t{2} << 20;  // one huge page
    if (size.isEmpty() || format == QImage::Format_Invalid) {
        return {};
    }
    const auto bits_per_pixel = static_cast<std::size_t>(QImage::toPixelFormat(format).bitsPerPixel());
    // Rows are padded to 32 bits: 5 pixels of 24 bits make 120 bits, so 16 bytes.
    const std::size_t bytes_per_line = (static_cast<std::size_t>(size.width()) * bits_per_pixel + 31) / 32 * 4;
    const std::size_t length = bytes_per_line * static_cast<std::size_t>(size.height());
    if (length < worth_it) {
        return {};
    }
    void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
        return {};
    }
#ifdef MADV_HUGEPAGE
    madvise(start, length, MADV_HUGEPAGE);
#endif
    // On the heap, since the cleanup gets one pointer but munmap also needs the length.
    auto mapping = std::make_unique<Mapping>(Mapping{start, length});
    QImage image(static_cast<uchar*>(start), size.width(), size.height(), static_cast<qsizetype>(bytes_per_line),
                 format, unmap, mapping.get());
    if (image.isNull()) {  // refused: Qt then never calls unmap
        munmap(start, length);
        return {};
    }
    mapping.release();  // now the image's to unmap
    return image;
}

void release_pages(const std::uint8_t* from, const std::uint8_t* to) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounded inwards, so that neighbouring rows sharing an edge page keep their pixels: with
    // 4096-byte pages, 5000 to 13000 releases only 8192 to 12288.
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) / page * page;
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }
}

}  // namespace tarvelo::pixel_memory
