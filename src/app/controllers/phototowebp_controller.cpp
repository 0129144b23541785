// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/phototowebp_controller.h"

#include "app/controllers/phototowebp_gathering.h"

namespace tarvelo {

namespace fs = std::filesystem;

std::vector<fs::path> PhotoToWebPController::get_images_from_path(const fs::path& path) const {
    return phototowebp_gathering::gather(path).images.paths();
}

std::optional<phototowebp::PhotoToWebPResult> PhotoToWebPController::run_conversion(
    const fs::path& input_path, int quality, bool keep_original, const std::optional<fs::path>& output_dir,
    const phototowebp::Progress& progress) const {
    const phototowebp_gathering::Gathered gathered = phototowebp_gathering::gather(input_path);
    const file_tree::PathList& images = gathered.images;
    if (images.empty()) {
        return std::nullopt;
    }
    // A picked file is its own list; what was gathered below a picked folder is reached from that folder.
    if (images.size() == 1 && images.path(0) == input_path) {
        return phototowebp::convert_paths_to_webp({input_path}, quality, keep_original, output_dir, progress);
    }
    return phototowebp::convert_paths_to_webp(images, quality, keep_original, output_dir, input_path,
                                              gathered.every_folder_listed, progress);
}

}  // namespace tarvelo
