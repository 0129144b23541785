// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/home_folder.h"

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace tarvelo::home_folder {

// Asks the environment first and, outside Windows, falls back on the password database; a variable
// set to nothing counts as unset.
std::filesystem::path user_home() {
#ifdef _WIN32
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0') {
        return profile;
    }
    return {};
#else
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 can still mean no matching entry, hence the check of found; pw_dir points into
    // buffer, so it is copied into the path before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return found->pw_dir;
    }
    return {};
#endif
}

}  // namespace tarvelo::home_folder
