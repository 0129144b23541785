// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cards_trash.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace tarvelo::test_support {

const char* const cards_trash_refusal =
    "refusing to touch a Recycle Bin that may be someone's own: run under scripts/run-under-wine.sh";

const char* const cards_trash_keeps_folders = "Wine's shell32 leaves a folder in its bin when emptying it";
const char* const cards_trash_hides_later_damage =
    "Wine's shell32 reads a bin that became unreadable after its first query as empty";

// Wine's shell32 keeps the Recycle Bin in the freedesktop.org trash of the host's XDG_DATA_HOME, which the
// Windows side sees through drive Z: (the host's root). Only scripts/run-under-wine.sh's disposable home
// qualifies.
std::filesystem::path cards_trash_folder() {
    const char* disposable = std::getenv("TARVELO_DISPOSABLE_RECYCLE_BIN");
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* wine_home = std::getenv("TARVELO_WINE_HOME");
    if (disposable == nullptr || std::string_view(disposable) != "1" || data_home == nullptr || wine_home == nullptr ||
        *wine_home != '/' || std::string_view(data_home).rfind(wine_home, 0) != 0) {
        return {};
    }
    std::string trash = std::string("Z:") + data_home + "/Trash";
    for (char& c : trash) {
        if (c == '/') {
            c = '\\';
        }
    }
    return trash;
}

}  // namespace tarvelo::test_support
