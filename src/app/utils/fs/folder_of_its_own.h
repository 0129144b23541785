// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace tarvelo::file_tree {
class Folder;
}

// What keeps a cleaner inside the folder it was pointed at: the Downloads folder and the home trash are emptied
// only when they are folders of their own, never the home or a whole disk reached through a link or a mount.
namespace tarvelo::file_tree {

/// Whether the open folder `folder`, reached by `path`, is a folder of its own: not the top of a file system (a
/// volume, or a folder mounted there), and none of the folders above `path`, found both as the names of `path`
/// lead and as the system finds them above the folder that holds it.
bool is_folder_of_its_own(const Folder& folder, const std::filesystem::path& path);

}  // namespace tarvelo::file_tree
