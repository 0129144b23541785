// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

// The current user's home folder, as the platform tells it.
namespace tarvelo::home_folder {

/// HOME (USERPROFILE on Windows), else the user database's entry; empty when neither gives one.
std::filesystem::path user_home();

}  // namespace tarvelo::home_folder
