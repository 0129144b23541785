// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI suite drives the real cards, which act on the Downloads folder and the Trash beneath the home
// folder. So that no run can ever touch the user's own, the suite starts itself again with a fresh
// temporary home before anything reads the old one, and the Trash card never looks at a mounted volume.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <QApplication>

#include "app/gui/spanish_translation.h"
#include "app/utils/trash_freedesktop.h"

namespace {

constexpr const char* home_marker = "TARVELO_TEST_HOME";

[[noreturn]] void restart_with_fresh_home(char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvelo-gui-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::exit(2);
    }
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    setenv(home_marker, pattern.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    const char* home = std::getenv(home_marker);
    if (home == nullptr || std::getenv("HOME") == nullptr || std::string(std::getenv("HOME")) != home) {
        restart_with_fresh_home(argv);
    }
    // Test discovery runs this binary outside CTest's environment.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    tarvelo::trash::_use_volume_tops(std::vector<std::filesystem::path>{});
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // As in the app, so that the tests see Qt's words as a user does.
    tarvelo::install_spanish_translation(app);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    // Workers of the cards may still be parked on the event queue; nothing waits for them.
    std::quick_exit(result);
}
