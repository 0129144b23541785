// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/downloads_folder.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/utils/system/home_folder.h"
#include "support/known_downloads.h"
#include "support/temp_folder.h"

namespace tarvelo::downloads_folder {
namespace {

namespace fs = std::filesystem;

// The known folder moved as its Location tab moves it, in the registry of a disposable Wine prefix; put back
// after the test.
TEST(KnownDownloadsTest, FolderMovedThroughItsLocationIsTheOneNamed) {
    if (!test_support::in_disposable_wine_home()) {
        GTEST_SKIP() << "moves the user's own Downloads: run under scripts/run-under-wine.sh";
    }
    const test_support::TempFolder temp;
    const fs::path home = home_folder::user_home();
    // The GUI suites of this prefix move the value too (each into a home of its own), while they hold this lock.
    const test_support::KnownDownloadsLock moving;
    const fs::path before = named_downloads(home);
    ASSERT_FALSE(before.empty());
    const auto earlier = test_support::known_downloads_value();
    const fs::path moved = temp / "Descargas movidas";
    ASSERT_TRUE(test_support::set_known_downloads_value(moved.native()));
    // Named even before it exists: the card then tells that it cannot be read rather than cleaning another.
    const fs::path missing_named = named_downloads(home);
    fs::create_directory(moved);
    const fs::path existing_named = named_downloads(home);
    ASSERT_TRUE(test_support::set_known_downloads_value(earlier));
    EXPECT_EQ(missing_named, moved);
    EXPECT_EQ(existing_named, moved);
    EXPECT_EQ(named_downloads(home), before);
}

}  // namespace
}  // namespace tarvelo::downloads_folder
