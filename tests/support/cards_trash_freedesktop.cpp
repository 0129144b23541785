// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/cards_trash.h"

#include <cstdlib>

#include "app/utils/trash/trash_freedesktop.h"

namespace tarvelo::test_support {

// Offers the tests a trash to put items in only when the environment names a temporary home and
// the trash's path begins with it; otherwise callers get an empty path.
const char* const cards_trash_refusal =
    "the trash must lie in the suite's temporary home (TARVELO_TEST_HOME), and no mounted volume be looked at";

const char* const cards_trash_keeps_folders = nullptr;
const char* const cards_trash_hides_later_damage = nullptr;

std::filesystem::path cards_trash_folder() {
    const char* home = std::getenv("TARVELO_TEST_HOME");
    const trash::TrashPlaces places = trash::current_places();
    // Searching backwards from position 0 can match only at the very start, which makes rfind a
    // starts-with test.
    if (home == nullptr || !places.volume_tops.empty() || places.home_trash.string().rfind(home, 0) != 0) {
        return {};
    }
    return places.home_trash;
}

}  // namespace tarvelo::test_support
