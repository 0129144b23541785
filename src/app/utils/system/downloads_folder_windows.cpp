// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/downloads_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace tarvelo::downloads_folder {

std::filesystem::path named_downloads(const std::filesystem::path&) {
    // Where the user or an administrator moved it (its Location tab, a policy), in the profile otherwise. It
    // is taken as named even when it is missing, so that the card tells that rather than cleaning another.
    PWSTR named = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DONT_VERIFY, nullptr, &named)) && named != nullptr) {
        folder = named;
    }
    CoTaskMemFree(named);
    return folder;
}

}  // namespace tarvelo::downloads_folder
