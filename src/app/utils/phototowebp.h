// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

// Converts image files to still, lossy WebP files.
namespace tarvelo::phototowebp {

/// The source extensions, lower case with their leading full stop.
inline constexpr std::string_view SUPPORTED_EXTENSIONS[] = {".bmp", ".gif", ".jpg", ".png", ".jpeg", ".tiff"};

/// Outcome of one run: every path handed in stands in exactly one of the two lists, once.
class PhotoToWebPResult {
public:
    std::vector<std::filesystem::path> converted;  ///< in the order handled
    std::vector<std::filesystem::path> skipped;    ///< passed over or failed, in the order handled
    std::uintmax_t total_original_size = 0;        ///< bytes of the converted sources
    std::uintmax_t total_new_size = 0;             ///< bytes of their WebP files
};

/// The index in SUPPORTED_EXTENSIONS of the extension that `name` ends in, compared without regard to case;
/// nothing when it ends in none. Gathering takes every name that ends in one (".png" alone included), while
/// `is_supported_image` asks more of a path: the extension must be its name's last suffix.
std::optional<std::size_t> extension_ending(std::basic_string_view<std::filesystem::path::value_type> name);

/// True when the last suffix of the path's name (from its last full stop, when that is neither its first nor
/// its last character), lower-cased, is one of SUPPORTED_EXTENSIONS.
bool is_supported_image(const std::filesystem::path& path);

/// Converts one file: success, the source's size and the WebP file's size; false, 0, 0 on failure.
std::tuple<bool, std::uintmax_t, std::uintmax_t> convert_image_to_webp(
    const std::filesystem::path& image_path, int quality, bool keep_original,
    const std::optional<std::filesystem::path>& output_dir = std::nullopt);

/// Converts each path in order, with the same settings, and sums the outcome.
PhotoToWebPResult convert_paths_to_webp(const std::vector<std::filesystem::path>& paths, int quality,
                                        bool keep_original,
                                        const std::optional<std::filesystem::path>& output_dir = std::nullopt);

/// The same for paths gathered below the folder `within`: each source and the folder of its WebP file are
/// reached from `within` one name at a time, never through a link, and a source that its path no longer leads
/// to there is skipped and kept.
PhotoToWebPResult convert_paths_to_webp(const std::vector<std::filesystem::path>& paths, int quality,
                                        bool keep_original, const std::optional<std::filesystem::path>& output_dir,
                                        const std::filesystem::path& within);

}  // namespace tarvelo::phototowebp
