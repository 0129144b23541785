// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>

#include "app/utils/system/downloads_folder.h"

// How xdg-user-dirs' file is read, for its tests.
namespace tarvelo::downloads_folder {

/// The folder that the text of a user-dirs.dirs names for XDG_DOWNLOAD_DIR, its last line of the form that
/// xdg-user-dirs writes deciding; empty when none names one or when it names the home itself (which is how
/// xdg-user-dirs disables a folder).
std::filesystem::path download_dir_in(std::string_view user_dirs, const std::filesystem::path& home);

}  // namespace tarvelo::downloads_folder
