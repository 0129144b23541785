// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

// The folder that the platform names the user's Downloads.
namespace tarvelo::downloads_folder {

/// xdg-user-dirs' XDG_DOWNLOAD_DIR (Windows: the Downloads known folder); empty when the platform names none.
std::filesystem::path named_downloads(const std::filesystem::path& home);

}  // namespace tarvelo::downloads_folder
