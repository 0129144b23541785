// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/downloads_controller.h"

#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "app/controllers/downloads_controller_p.h"
#include "support/temp_folder.h"

// Windows keeps a hidden, system desktop.ini in every Downloads folder, which gives it its localised name and
// icon in Explorer: the folder's own setting, never counted nor deleted. Any other desktop.ini is a file.
namespace tarvelo::downloads_controller {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test_support::set_modified;
using test_support::set_tree_modified;
using test_support::TempFolder;
using test_support::write_file;

// One row of the table below: a file of this name and these attributes is put beside an ordinary
// old file, and stays says whether the status and the clean must both pass it over.
struct SettingsCase {
    const char* what;
    const char* name;
    DWORD attributes;
    bool stays;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SettingsCase; without it a failure would print the row as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.what;
}

class DownloadsFolderSettingsTest : public ::testing::TestWithParam<SettingsCase> {
protected:
    TempFolder temp;
    fs::path downloads = temp / "Downloads";
    // Read once and handed out by clock, so that ages do not drift while a test runs. It is
    // declared before old_time, which is computed from it.
    system_clock::time_point now = system_clock::now();
    Clock clock = [this] { return now; };
    system_clock::time_point old_time = now - days{45};

    // An old file with the given attributes.
    void old_file(const fs::path& path, DWORD attributes) {
        // The fixture has no SetUp, so the first file written also brings Downloads into being.
        // The attributes are set last because writing to a file can turn on its archive bit.
        write_file(path, 100);
        set_modified(path, old_time);
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
        constexpr DWORD told = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        // Just the two bits that mark folder settings are compared, both ways: a plain file
        // expects 0 here, so a stray hidden bit fails as surely as a missing one.
        ASSERT_EQ(GetFileAttributesW(path.c_str()) & told, attributes & told);
    }
};

TEST_P(DownloadsFolderSettingsTest, TopLevelHiddenOrSystemDesktopIniIsNeitherCountedNorCleaned) {
    const SettingsCase& c = GetParam();
    old_file(downloads / "old.bin", FILE_ATTRIBUTE_NORMAL);
    old_file(downloads / c.name, c.attributes);
    const auto found = get_downloads_status(downloads, false, clock);
    ASSERT_TRUE(found.ok);
    // old.bin is counted in every row, so 1 means that the named file was passed over and 2 that
    // it was taken as a file like any other.
    EXPECT_EQ(found.count, c.stays ? 1 : 2);
    const auto cleaned = clean_downloads(downloads, false, clock);
    ASSERT_TRUE(cleaned.ok);
    EXPECT_EQ(cleaned.deleted, c.stays ? 1 : 2);
    EXPECT_FALSE(fs::exists(downloads / "old.bin"));
    EXPECT_EQ(fs::exists(downloads / c.name), c.stays);
}

// The rows show that either attribute is enough, that letter case does not matter and that the
// whole name must match. Each what becomes part of a test name, so it may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Attributes, DownloadsFolderSettingsTest,
                         ::testing::Values(SettingsCase{"hidden_and_system", "desktop.ini",
                                                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, true},
                                           SettingsCase{"hidden", "desktop.ini", FILE_ATTRIBUTE_HIDDEN, true},
                                           SettingsCase{"system_in_capitals", "Desktop.INI", FILE_ATTRIBUTE_SYSTEM,
                                                        true},
                                           SettingsCase{"plain", "desktop.ini", FILE_ATTRIBUTE_NORMAL, false},
                                           SettingsCase{"archive_alone", "desktop.ini", FILE_ATTRIBUTE_ARCHIVE, false},
                                           SettingsCase{"hidden_other_name", "desktop.ini.bak",
                                                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false}),
                         [](const auto& info) { return std::string(info.param.what); });

// As a TEST_F this runs once without a parameter, so it must not call GetParam().
TEST_F(DownloadsFolderSettingsTest, DesktopIniBelowTheTopLevelGoesWithItsFolder) {
    write_file(downloads / "old-folder/inner.bin", 10);
    old_file(downloads / "old-folder/desktop.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // inner.bin was just written with the current time; left so, it would keep the whole folder
    // from being old.
    set_tree_modified(downloads / "old-folder", old_time);
    const auto found = get_downloads_status(downloads, true, clock);
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(found.count, 1);
    const auto cleaned = clean_downloads(downloads, true, clock);
    ASSERT_TRUE(cleaned.ok);
    EXPECT_EQ(cleaned.deleted, 1);
    EXPECT_FALSE(fs::exists(downloads / "old-folder"));
}

// The clean reads the attributes again through what deletes the file: one that Explorer marked as the folder's
// settings after the selection stays. The clock, read at the selection, marks it.
TEST_F(DownloadsFolderSettingsTest, DesktopIniMarkedBetweenItsSelectionAndItsDeletionStays) {
    const fs::path settings = downloads / "desktop.ini";
    old_file(settings, FILE_ATTRIBUTE_NORMAL);
    bool marked = false;
    const Clock marking = [&] {
        // Further readings change nothing once the marking has worked, and the assertion on marked
        // proves that the clean did read the clock.
        if (!marked) {
            marked = SetFileAttributesW(settings.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) != 0;
        }
        return now;
    };
    const auto cleaned = clean_downloads(downloads, false, marking);
    ASSERT_TRUE(marked);
    ASSERT_TRUE(cleaned.ok);
    // A file spared at the last moment is no failure: the clean still reports ok, with nothing
    // deleted.
    EXPECT_EQ(cleaned.deleted, 0);
    EXPECT_TRUE(fs::exists(settings));
}

}  // namespace
}  // namespace tarvelo::downloads_controller
