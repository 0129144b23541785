// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp/webp_metadata.h"

#include <cstdint>
#include <memory>

#include <webp/mux.h>

namespace tarvelo::webp_metadata {
namespace {

// Wraps finished WebP bytes in a mux, sets one chunk for each metadata field that holds bytes, and
// assembles the result into a new string; a refusal at any step returns nothing, not a partly
// tagged file.
struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

WebPData data_of(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<std::string> with_metadata(std::string_view webp, const picture_metadata::PictureMetadata& metadata) {
    const WebPData image = data_of(webp);
    // With copying off (0), the mux points into the caller's bytes, so `webp` must stay valid
    // until assembly.
    const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image, 0));
    if (!mux) {
        return std::nullopt;
    }
    // The chunks' bytes are not copied: they outlive the mux.
    for (const auto& [fourcc, bytes] :
         {std::pair{"ICCP", &metadata.icc}, std::pair{"EXIF", &metadata.exif}, std::pair{"XMP ", &metadata.xmp}}) {
        const WebPData chunk = data_of(*bytes);
        // An empty field is skipped, so a chunk of that name already in `webp` stays.
        if (!bytes->empty() && WebPMuxSetChunk(mux.get(), fourcc, &chunk, 0) != WEBP_MUX_OK) {
            return std::nullopt;
        }
    }
    WebPData assembled;
    // Zeroed first, so the failure path never frees a stray pointer.
    WebPDataInit(&assembled);
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
        WebPDataClear(&assembled);
        return std::nullopt;
    }
    std::string file(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
    WebPDataClear(&assembled);
    return file;
}

}  // namespace tarvelo::webp_metadata
