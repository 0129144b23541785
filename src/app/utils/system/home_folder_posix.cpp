// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/home_folder.h"

#include <cstdlib>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace tarvelo::home_folder {

// HOME wins whenever it is set and not empty, even if no such folder exists; the entry of the real
// user ID comes second.
std::filesystem::path user_home() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry still gives 0, with `found` left null.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace tarvelo::home_folder
