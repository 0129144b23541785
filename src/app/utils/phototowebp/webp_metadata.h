// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/utils/phototowebp/picture_metadata.h"

// A WebP file with a source's colour profile, EXIF and XMP in its own chunks, put together by libwebp's mux
// as cwebp's -metadata puts them: the profile before the image, EXIF and XMP after it.
namespace tarvelo::webp_metadata {

/// The WebP file `webp` (one still image or an animation, as libwebp's encoders write it) with the metadata
/// added; nothing when libwebp refuses it.
std::optional<std::string> with_metadata(std::string_view webp, const picture_metadata::PictureMetadata& metadata);

}  // namespace tarvelo::webp_metadata
