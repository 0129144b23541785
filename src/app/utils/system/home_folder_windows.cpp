// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/home_folder.h"

#include <cstdlib>

namespace tarvelo::home_folder {

// Reads the wide environment, so that a profile path outside the ANSI code page arrives intact.
std::filesystem::path user_home() {
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0') {
        return profile;
    }
    return {};
}

}  // namespace tarvelo::home_folder
