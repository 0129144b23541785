// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/utils/phototowebp.h"

namespace tarvelo {

/// Gathers the images below the path that the user picked and converts them.
class PhotoToWebPController {
public:
    /// The picked file alone, or every entry below the picked folder whose name ends in a supported
    /// extension: one group per extension, each in the walk's order. Never fails.
    std::vector<std::filesystem::path> get_images_from_path(const std::filesystem::path& path) const;

    /// Gathers from `input_path` and converts what it found; nothing when nothing was gathered. `progress` is
    /// told, on the caller's thread, how many of the gathered paths are handled, and may stop the run.
    std::optional<phototowebp::PhotoToWebPResult> run_conversion(const std::filesystem::path& input_path, int quality,
                                                                 bool keep_original,
                                                                 const std::optional<std::filesystem::path>& output_dir,
                                                                 const phototowebp::Progress& progress = {}) const;
};

}  // namespace tarvelo
