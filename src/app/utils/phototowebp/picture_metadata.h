// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "app/utils/phototowebp/image_completeness.h"

class QIODevice;

// What a source holds besides its first picture's pixels and what of it a WebP file carries: the colour
// profile, EXIF and XMP, found in the file's own bytes where cwebp finds them (JPEG APP1 and APP2, PNG iCCP,
// eXIf and iTXt, TIFF tags), and where gif2webp finds a GIF's (application extensions) or a BMP holds its
// profile (version 5 header). The bytes are untrusted: every length is checked against what is there.
namespace tarvelo::picture_metadata {

/// The metadata that goes into a WebP file's ICCP, EXIF and XMP chunks, and whether the WebP file holds all
/// that the source does.
struct PictureMetadata {
    std::string icc;   ///< the ICC profile, whole
    std::string exif;  ///< from the TIFF header on, as WebP's EXIF chunk holds it
    std::string xmp;   ///< the XMP packet
    /// False when the source holds what the WebP file will not: a profile that cannot be carried (damaged, not
    /// RGB, or not given back by the decoder), XMP or EXIF in a form not read here, or further pictures (an
    /// animated PNG). Its conversion is written, but the source must stay.
    bool all_carried = true;

    bool empty() const { return icc.empty() && exif.empty() && xmp.empty(); }
};

/// What the decoder told of a source besides its pixels.
struct Decoder {
    /// The profile given with the pixels: a PNG's iCCP is compressed, and the decoder has inflated it.
    std::string_view profile;
    /// The decoder found a profile that it could not read (libpng drops one that is no profile at all, and
    /// says nothing of it here).
    bool profile_refused = false;
    /// The decoder applied the file's orientation to the pixels: the EXIF orientation must now say upright.
    bool turned_upright = false;
};

/// The metadata of a source in `format`.
PictureMetadata metadata_of(std::string_view bytes, image_completeness::ImageFormat format, const Decoder& decoder);

/// The metadata of a GIF read from a device from its start, as `metadata_of` finds it in the file's bytes, without
/// the file held in memory; the device's position is left anywhere.
PictureMetadata gif_metadata_of(QIODevice& device);

}  // namespace tarvelo::picture_metadata
