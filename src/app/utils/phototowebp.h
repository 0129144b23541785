// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace tarvelo::file_tree {
class PathList;
}

// Converts image files to still, lossy WebP files.
namespace tarvelo::phototowebp {

/// The source extensions, lower case with their leading full stop.
inline constexpr std::string_view SUPPORTED_EXTENSIONS[] = {".bmp", ".gif", ".jpg", ".png", ".jpeg", ".tiff"};

/// Why a source was passed over.
enum class SkipReason {
    extension,         ///< its name's last suffix is none of SUPPORTED_EXTENSIONS: never opened
    not_a_picture,     ///< content in none of the five formats (a folder, a text)
    too_large,         ///< declares a picture larger than a WebP file holds, or a GIF of frames beyond any animation
    damaged,           ///< damaged or incomplete
    several_pictures,  ///< holds pages or frames that one WebP file cannot: converted, and kept
    metadata,          ///< holds a colour profile or metadata that cannot travel into WebP: converted, and kept
    attributes,        ///< its permissions, times or extended attributes could not all go onto its WebP file (an
                 ///< attribute of a kind that never travels, an output folder that keeps none): converted, and kept
    shared_output,    ///< its WebP file's name is another source's of the run too: converted, and kept
    unlisted_folder,  ///< a folder of the tree could not be read and may hold a source of its WebP file: converted, and
                      ///< kept
    changed,          ///< changed, replaced, moved or gone during the run, or its WebP file did: kept
    not_deleted,      ///< the system refused to delete it: its WebP file stays
    unreadable,       ///< could not be read
    not_written,      ///< its WebP file could not be written
};

/// Outcome of one run: every path handed in stands in exactly one of the two lists, once.
class PhotoToWebPResult {
public:
    std::vector<std::filesystem::path> converted;  ///< in the order handled
    std::vector<std::filesystem::path> skipped;    ///< passed over or failed, in the order handled
    std::uintmax_t total_original_size = 0;        ///< bytes of the converted sources
    std::uintmax_t total_new_size = 0;             ///< bytes of their WebP files
    std::vector<SkipReason> skip_reasons;          ///< why each of `skipped` was, in the same order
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

/// Told on the converting thread how many of the paths handed in are handled: 0 before the first, then after each.
/// Answers false to stop the run there: the rest are skipped, as not written, and no source is deleted.
using Progress = std::function<bool(std::size_t handled, std::size_t handed_in)>;

/// Converts each path in order, with the same settings, and sums the outcome.
PhotoToWebPResult convert_paths_to_webp(const std::vector<std::filesystem::path>& paths, int quality,
                                        bool keep_original,
                                        const std::optional<std::filesystem::path>& output_dir = std::nullopt,
                                        const Progress& progress = {});

/// The same for paths gathered below the folder `within`: each source and the folder of its WebP file are
/// reached from `within` one name at a time, never through a link, and a source that its path no longer leads
/// to there is skipped and kept. `every_folder_listed` is false when the gathering could not read a folder of
/// the tree: with an output folder, a source there may make the same WebP file in a later run, so every
/// source stays.
PhotoToWebPResult convert_paths_to_webp(const std::vector<std::filesystem::path>& paths, int quality,
                                        bool keep_original, const std::optional<std::filesystem::path>& output_dir,
                                        const std::filesystem::path& within, bool every_folder_listed,
                                        const Progress& progress = {});

/// The same for gathered paths kept in one buffer: each source's path is built only while it is worked on.
PhotoToWebPResult convert_paths_to_webp(const file_tree::PathList& paths, int quality, bool keep_original,
                                        const std::optional<std::filesystem::path>& output_dir,
                                        const std::filesystem::path& within, bool every_folder_listed,
                                        const Progress& progress = {});

}  // namespace tarvelo::phototowebp
