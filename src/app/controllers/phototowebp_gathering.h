// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

#include "app/utils/fs/path_list.h"

namespace tarvelo::phototowebp_gathering {

/// What a gathering found, and whether it could read every folder of the tree.
struct Gathered {
    file_tree::PathList images;  ///< a path is built only when one is asked for
    bool every_folder_listed = true;
};

/// The picked file alone, or every entry below the picked folder whose name ends in a supported extension:
/// one group per extension, each in the walk's order. Never fails.
Gathered gather(const std::filesystem::path& path);

}  // namespace tarvelo::phototowebp_gathering
