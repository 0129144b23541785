// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/downloads_folder.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/utils/system/downloads_folder_p.h"
#include "support/scoped_variable.h"
#include "support/temp_folder.h"

namespace tarvelo::downloads_folder {
namespace {

namespace fs = std::filesystem;

// What xdg-user-dirs writes, and what a hand may have written instead.
struct Case {
    const char* what;
    const char* user_dirs;
    // An empty string stands for an empty path as the expected result.
    const char* named;  ///< relative to the home unless absolute; empty when nothing is named
};

class UserDirsTest : public ::testing::TestWithParam<Case> {};

TEST_P(UserDirsTest, NamesTheFolderThatXdgUserDirsWrote) {
    const fs::path home = "/home/ana";
    // The empty case is set apart because home / "" would give "/home/ana/", not an empty path. An
    // absolute name replaces the home when joined: home / "/srv/bajadas" is "/srv/bajadas".
    const fs::path expected = *GetParam().named == '\0' ? fs::path{} : home / GetParam().named;
    EXPECT_EQ(download_dir_in(GetParam().user_dirs, home), expected);
}

// Each case's label becomes part of the test's name, so it has to be unique and hold only letters,
// digits and underscores. A folder equal to the home counts as none named, while a later line that
// cannot be parsed leaves an earlier good one in force: "$HOME/Descargas" followed by an unquoted
// Otra still gives Descargas.
INSTANTIATE_TEST_SUITE_P(
    Values, UserDirsTest,
    ::testing::Values(
        Case{"spanish",
             "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n"
             "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\nXDG_MUSIC_DIR=\"$HOME/Música\"\n",
             "Descargas"},
        Case{"absolute", "XDG_DOWNLOAD_DIR=\"/srv/bajadas\"\n", "/srv/bajadas"},
        Case{"spaces_and_trailing_separator", "  XDG_DOWNLOAD_DIR = \"$HOME/Mis descargas/\"  \n", "Mis descargas"},
        Case{"escaped_quote_and_dollar", "XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\" \\$c\"\n", "a \"b\" $c"},
        Case{"last_line_decides", "XDG_DOWNLOAD_DIR=\"$HOME/Viejas\"\nXDG_DOWNLOAD_DIR=\"$HOME/Nuevas\"\n", "Nuevas"},
        Case{"no_final_newline", "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"", "Descargas"},
        Case{"dots_resolved", "XDG_DOWNLOAD_DIR=\"$HOME/./x/../Descargas\"\n", "Descargas"},
        Case{"disabled_as_the_home", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", ""},
        Case{"disabled_as_bare_home", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", ""},
        Case{"disabled_absolute", "XDG_DOWNLOAD_DIR=\"/home/ana\"\n", ""},
        Case{"other_folders_only", "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n", ""},
        Case{"commented_out", "# XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n", ""},
        Case{"longer_variable", "XDG_DOWNLOAD_DIRS=\"$HOME/Descargas\"\n", ""},
        Case{"unquoted", "XDG_DOWNLOAD_DIR=$HOME/Descargas\n", ""},
        Case{"unclosed_quote", "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\n", ""},
        Case{"relative_without_home", "XDG_DOWNLOAD_DIR=\"Descargas\"\n", ""},
        Case{"other_variable", "XDG_DOWNLOAD_DIR=\"$HOMER/Descargas\"\n", ""},
        Case{"more_after_the_quote", "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"; rm -rf ~\n", ""},
        Case{"bad_line_after_a_good_one", "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\nXDG_DOWNLOAD_DIR=Otra\n", "Descargas"},
        Case{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.what); });

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next lookup reads it. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(NamedDownloadsTest, ReadsUserDirsFromTheConfigFolderOfTheHomeOrOfXdgConfigHome) {
    const test_support::TempFolder temp;
    const fs::path home = temp / "home";
    fs::create_directory(home);
    {
        const test_support::ScopedVariable config("XDG_CONFIG_HOME", nullptr);
        // This has to run before the file is written: the home is still empty here.
        EXPECT_EQ(named_downloads(home), fs::path{}) << "no user-dirs.dirs names nothing";
        write_text(home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n");
        EXPECT_EQ(named_downloads(home), home / "Descargas");
    }
    {
        // Only an absolute XDG_CONFIG_HOME counts.
        const test_support::ScopedVariable config("XDG_CONFIG_HOME", "relative/config");
        // The file written in the block above is still in the home, so finding Descargas again
        // shows that the relative value was passed over.
        EXPECT_EQ(named_downloads(home), home / "Descargas");
    }
    const fs::path elsewhere = temp / "config";
    // This one stays set to the end of the test, unlike the two above, which end with their
    // blocks.
    const test_support::ScopedVariable config("XDG_CONFIG_HOME", elsewhere.c_str());
    // The home's own file still names Descargas, so an empty answer shows that an absolute
    // XDG_CONFIG_HOME takes the place of .config, with no falling back to it when the file is
    // missing.
    EXPECT_EQ(named_downloads(home), fs::path{});
    write_text(elsewhere / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Baixades\"\n");
    // $HOME in the file stands for the home passed in, not for the folder that holds the file: the
    // text lies under temp/config, yet the result is temp/home/Baixades.
    EXPECT_EQ(named_downloads(home), home / "Baixades");
    // A folder in its place of the file is no file.
    fs::remove(elsewhere / "user-dirs.dirs");
    // The file of the same name has to be removed first, as a folder cannot be made over it. On
    // Linux a folder can be opened for reading and only the read fails, so a successful open alone
    // does not prove there is a file.
    fs::create_directory(elsewhere / "user-dirs.dirs");
    EXPECT_EQ(named_downloads(home), fs::path{});
}

}  // namespace
}  // namespace tarvelo::downloads_folder
