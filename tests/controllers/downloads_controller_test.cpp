// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/downloads_controller.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controllers/downloads_controller_p.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"
#ifndef _WIN32
#include "support/test_mount.h"
#include "support/unprivileged.h"
#endif

namespace tarvelo::downloads_controller {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;
using test_support::set_modified;
using test_support::set_tree_modified;
using test_support::TempFolder;
using test_support::TimeZone;
using test_support::write_file;

constexpr std::uintmax_t megabyte = 1 << 20;

system_clock::time_point utc(int y, unsigned m, unsigned d, int hour, int minute = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hour} + minutes{minute};
}

class DownloadsControllerTest : public ::testing::Test {
protected:
    TimeZone zone{"UTC"};
    TempFolder temp;
    fs::path downloads = temp / "Downloads";
    system_clock::time_point now = utc(2026, 6, 15, 12) + 123456us;
    Clock clock = [this] { return now; };
    system_clock::time_point old_time = now - days{45};
    system_clock::time_point recent_time = now - days{2};

    void SetUp() override { fs::create_directory(downloads); }

    void old_file(const std::string& name, std::uintmax_t size = 0) {
        write_file(downloads / name, size);
        set_modified(downloads / name, old_time);
    }
    void recent_file(const std::string& name, std::uintmax_t size = 0) {
        write_file(downloads / name, size);
        set_modified(downloads / name, recent_time);
    }
    DownloadsStatusRecord status(bool include_folders) {
        return get_downloads_status(downloads, include_folders, clock);
    }
    DownloadsCleanRecord clean(bool include_folders) { return clean_downloads(downloads, include_folders, clock); }
#ifndef _WIN32
    // Downloads moves into a home on a fresh tmpfs, which keeps any time and any size (Downloads itself is
    // not the volume's top, which is never cleaned).
    void on_a_volume_of_its_own(std::optional<test_support::TestMount>& volume) {
        volume.emplace(temp / "volume");
        ASSERT_TRUE(volume->mounted());
        downloads = temp / "volume/Downloads";
        fs::create_directory(downloads);
    }
#endif
};

TEST_F(DownloadsControllerTest, EmptyFolderHasNothingToCleanAndCleansNothing) {
    const auto found = status(true);
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.count, 0);
    EXPECT_EQ(found.size_mb, 0.0);
    const auto cleaned = clean(true);
    EXPECT_TRUE(cleaned.ok);
    EXPECT_EQ(cleaned.deleted, 0);
}

TEST_F(DownloadsControllerTest, FolderThatCannotBeOpenedGivesOkAloneFromBothOperations) {
    write_file(temp / "not-a-folder");
    for (const fs::path& place : {temp / "missing", temp / "not-a-folder", fs::path{}}) {
        SCOPED_TRACE(place.string());
        const auto found = get_downloads_status(place, true, clock);
        EXPECT_FALSE(found.ok);
        EXPECT_FALSE(found.count.has_value());
        EXPECT_FALSE(found.size_mb.has_value());
        const auto cleaned = clean_downloads(place, true, clock);
        EXPECT_FALSE(cleaned.ok);
        EXPECT_FALSE(cleaned.deleted.has_value());
    }
}

TEST_F(DownloadsControllerTest, AgeLimitIsStrictToTheMicrosecond) {
    const auto limit = now - days{DAYS_OLD};
    struct Case {
        system_clock::duration from_limit;
        bool old;
    };
    for (const Case& c : {Case{0us, false}, Case{-1us, true}, Case{1us, false}, Case{-1s, true},
                          Case{days{31}, false} /* in the future */, Case{-days{400}, true}}) {
        SCOPED_TRACE(duration_cast<microseconds>(c.from_limit).count());
        EXPECT_EQ(_is_old(limit + c.from_limit, clock), c.old);
    }

    // The same boundary through real file times on disk.
    recent_file("at-limit");
    set_modified(downloads / "at-limit", limit);
    recent_file("just-before");
    set_modified(downloads / "just-before", limit - 1us);
    recent_file("future");
    set_modified(downloads / "future", now + days{3});
    EXPECT_EQ(status(false).count, 1);
    EXPECT_EQ(clean(false).deleted, 1);
    EXPECT_TRUE(fs::exists(downloads / "at-limit"));
    EXPECT_FALSE(fs::exists(downloads / "just-before"));
    EXPECT_TRUE(fs::exists(downloads / "future"));
}

TEST_F(DownloadsControllerTest, LimitFollowsTheWallClockAcrossDaylightSavingChanges) {
#ifdef _WIN32
    // Windows converts with the system zone's rules (CTest starts the run in Central European time).
    TimeZone madrid("");
    ASSERT_TRUE(test_support::system_zone_is_central_european()) << "run this test with TZ=Europe/Madrid";
#else
    TimeZone madrid("Europe/Madrid");
#endif
    struct Case {
        const char* what;
        system_clock::time_point now;
        system_clock::duration back;
        bool old;
    };
    // 10 April 12:00 summer time: 30 days back is 11 March 12:00 winter time, 719 hours earlier.
    const auto spring = utc(2026, 4, 10, 10);
    // 10 November 12:00 winter time: 30 days back is 11 October 12:00 summer time, 721 hours earlier.
    const auto autumn = utc(2026, 11, 10, 11);
    for (const Case& c : {
             Case{"spring, at the limit", spring, 719h, false},
             Case{"spring, a microsecond before", spring, 719h + 1us, true},
             Case{"spring, half an hour before a naive 720 hours", spring, 719h + 30min, true},
             Case{"autumn, at the limit", autumn, 721h, false},
             Case{"autumn, a microsecond before", autumn, 721h + 1us, true},
             Case{"autumn, half an hour after a naive 720 hours", autumn, 720h + 30min, false},
         }) {
        SCOPED_TRACE(c.what);
        const Clock at = [&c] { return c.now; };
        EXPECT_EQ(_is_old(c.now - c.back, at), c.old);
    }
}

TEST_F(DownloadsControllerTest, CountsOldFilesWithTheirSizeAndDeletesOnlyThem) {
    old_file("empty.txt", 0);
    old_file("setup.iso", 3 * megabyte);
    old_file(".hidden", megabyte / 2);
    recent_file("today.pdf", 5 * megabyte);

    const auto found = status(false);
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(found.count, 3);
    EXPECT_EQ(found.size_mb, 3.5);

    const auto cleaned = clean(false);
    EXPECT_TRUE(cleaned.ok);
    EXPECT_EQ(cleaned.deleted, 3);
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(downloads), {}),
              std::vector<fs::path>{downloads / "today.pdf"});
}

TEST_F(DownloadsControllerTest, OldEmptyFileCountsOneOfSizeZero) {
    old_file("empty");
    const auto found = status(false);
    EXPECT_EQ(found.count, 1);
    EXPECT_EQ(found.size_mb, 0.0);
}

TEST_F(DownloadsControllerTest, FoldersTakePartOnlyWhenAskedAndOnlyWhenEveryFileIsOld) {
    old_file("old.zip", megabyte);
    // Every file old, at any depth; the folders' own times are recent and do not count.
    write_file(downloads / "photos/2019/a.jpg", megabyte);
    write_file(downloads / "photos/2019/raw/b.cr2", megabyte);
    set_tree_modified(downloads / "photos", old_time);
    set_modified(downloads / "photos", recent_time);
    set_modified(downloads / "photos/2019", recent_time);
    // One recent file deep inside keeps the whole folder.
    write_file(downloads / "project/src/deep/deeper/main.c", 10);
    write_file(downloads / "project/old.txt", 10);
    set_tree_modified(downloads / "project", old_time);
    set_modified(downloads / "project/src/deep/deeper/main.c", recent_time);
    // A recent empty subfolder decides nothing: its folder is old.
    write_file(downloads / "with-empty-sub/old.bin", megabyte / 4);
    set_tree_modified(downloads / "with-empty-sub", old_time);
    fs::create_directory(downloads / "with-empty-sub/new-empty");
    // An empty folder made just now is old.
    fs::create_directory(downloads / "just-made");

    const auto without = status(false);
    EXPECT_EQ(without.count, 1);
    EXPECT_EQ(without.size_mb, 1.0);

    const auto with = status(true);
    EXPECT_EQ(with.count, 4);
    EXPECT_EQ(with.size_mb, 3.25);

    EXPECT_EQ(clean(false).deleted, 1);
    EXPECT_TRUE(fs::exists(downloads / "photos/2019/a.jpg"));

    EXPECT_EQ(clean(true).deleted, 3);
    EXPECT_FALSE(fs::exists(downloads / "photos"));
    EXPECT_FALSE(fs::exists(downloads / "with-empty-sub"));
    EXPECT_FALSE(fs::exists(downloads / "just-made"));
    EXPECT_TRUE(fs::exists(downloads / "project/old.txt"));
    EXPECT_TRUE(fs::exists(downloads / "project/src/deep/deeper/main.c"));
    EXPECT_EQ(status(true).count, 0);
}

#ifndef _WIN32
TEST_F(DownloadsControllerTest, LinksAreReadThroughButRemovalNeverReachesTheirTargets) {
    const fs::path outside = temp / "outside";
    write_file(outside / "kept-file.bin", megabyte);
    write_file(outside / "tree/kept.bin", megabyte);
    set_tree_modified(outside, old_time);

    // A link to an old file is an old file of its target's size; a link to a folder is a folder.
    fs::create_symlink(outside / "kept-file.bin", downloads / "file-link");
    fs::create_symlink(outside / "tree", downloads / "folder-link");
    // Links inside an old tree are neither walked nor followed when it goes.
    write_file(downloads / "old-tree/a.bin", 0);
    fs::create_directory_symlink(outside / "tree", downloads / "old-tree/inner-folder-link");
    fs::create_symlink(outside / "kept-file.bin", downloads / "old-tree/inner-file-link");
    set_tree_modified(downloads / "old-tree", old_time);
    // A link that leads nowhere is passed over.
    fs::create_symlink(temp / "nowhere", downloads / "dangling");

    EXPECT_EQ(status(false).count, 1);
    const auto with = status(true);
    EXPECT_EQ(with.count, 3);
    EXPECT_EQ(with.size_mb, 2.0);

    EXPECT_EQ(clean(true).deleted, 3);
    EXPECT_FALSE(fs::exists(fs::symlink_status(downloads / "file-link")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(downloads / "folder-link")));
    EXPECT_FALSE(fs::exists(downloads / "old-tree"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(downloads / "dangling")));
    EXPECT_TRUE(fs::exists(outside / "kept-file.bin"));
    EXPECT_TRUE(fs::exists(outside / "tree/kept.bin"));
}
#else
// Windows deletes a link as itself. Wine opens the target of a Unix link even when asked for the link, so
// there a link cannot be deleted safely and stays; either way what it leads to is never touched.
TEST_F(DownloadsControllerTest, LinksAreReadThroughButRemovalNeverReachesTheirTargets) {
    const fs::path outside = temp / "outside";
    write_file(outside / "kept-file.bin", megabyte);
    write_file(outside / "tree/kept.bin", megabyte);
    set_tree_modified(outside, old_time);
    test_support::make_symlink(outside / "tree", downloads / "folder-link");
    write_file(downloads / "old-tree/a.bin", 0);
    test_support::make_symlink(outside / "tree", downloads / "old-tree/inner-folder-link");
    test_support::make_symlink(outside / "kept-file.bin", downloads / "old-tree/inner-file-link");
    set_modified(downloads / "old-tree/a.bin", old_time);
    std::error_code error;  // a target gone shows as a size of -1, not as an exception

    // A link to a folder is a folder; links inside an old tree are passed over when it goes.
    EXPECT_EQ(status(true).count, 2);
    const auto with_folders = clean(true);
    EXPECT_TRUE(with_folders.ok);
    EXPECT_EQ(with_folders.deleted, 2);
    EXPECT_FALSE(fs::exists(downloads / "old-tree/a.bin"));
    EXPECT_EQ(fs::file_size(outside / "tree/kept.bin", error), megabyte);
    EXPECT_EQ(fs::file_size(outside / "kept-file.bin", error), megabyte);

    // A link to an old file is an old file of its target's size; the clean deletes the link or refuses.
    test_support::make_symlink(outside / "kept-file.bin", downloads / "file-link");
    const auto found = status(false);
    EXPECT_EQ(found.count, 1);
    EXPECT_EQ(found.size_mb, 1.0);
    const auto cleaned = clean(false);
    if (cleaned.ok) {
        EXPECT_EQ(cleaned.deleted, 1);
        EXPECT_FALSE(fs::exists(downloads / "file-link"));
    } else {
        EXPECT_TRUE(fs::exists(downloads / "file-link"));
    }
    EXPECT_EQ(fs::file_size(outside / "kept-file.bin", error), megabyte);
    EXPECT_EQ(fs::file_size(outside / "tree/kept.bin", error), megabyte);
}
#endif

// Times that the clock type cannot hold (nanoseconds in a signed 64-bit number: 1677 to 2262): one in the
// past is older than the limit, one in the future is not. Windows' file times reach back to 1601.
struct FarTime {
    const char* name;
    year_month_day date;
    bool old;
    friend void PrintTo(const FarTime& time, std::ostream* out) { *out << time.name; }
};

class DownloadsFarTimeTest : public DownloadsControllerTest, public ::testing::WithParamInterface<FarTime> {};

TEST_P(DownloadsFarTimeTest, TimeBeyondWhatTheClockHoldsIsOldOnlyInThePast) {
#ifndef _WIN32
    // A tmpfs keeps any time; other file systems may clamp one this far out.
    std::optional<test_support::TestMount> any_time;
    if (test_support::can_mount()) {
        on_a_volume_of_its_own(any_time);
    }
#endif
    const std::int64_t seconds = sys_days{GetParam().date}.time_since_epoch().count() * 86'400LL;
    old_file("old.bin");
    write_file(downloads / "far.bin");
    write_file(downloads / "tree/old.bin");
    write_file(downloads / "tree/far.bin");
    set_tree_modified(downloads / "tree", old_time);
    for (const fs::path& far : {downloads / "far.bin", downloads / "tree/far.bin"}) {
        if (!test_support::set_modified_seconds(far, seconds) || test_support::modified_seconds(far) != seconds) {
            GTEST_SKIP() << "this file system cannot keep a file time in " << int{GetParam().date.year()};
        }
    }

    const auto found = status(true);
    ASSERT_TRUE(found.ok);
    EXPECT_EQ(found.count, GetParam().old ? 3 : 1);
    // Listed without a date: the one the clock holds it at is none the file has.
    const auto listed = list_downloads(downloads, false, clock);
    ASSERT_EQ(listed.entries.size(), GetParam().old ? 2U : 1U);
    for (const auto& entry : listed.entries) {
        SCOPED_TRACE(entry.name.string());
        EXPECT_EQ(entry.modified.has_value(), entry.name == "old.bin");
    }
    const auto cleaned = clean(true);
    EXPECT_TRUE(cleaned.ok);
    EXPECT_EQ(cleaned.deleted, GetParam().old ? 3 : 1);
    EXPECT_FALSE(fs::exists(downloads / "old.bin"));
    EXPECT_EQ(fs::exists(downloads / "far.bin"), !GetParam().old);
    EXPECT_EQ(fs::exists(downloads / "tree/far.bin"), !GetParam().old);
}

// Restored archives and cameras whose clock was never set give files dated before 1970: old like any other.
TEST_F(DownloadsControllerTest, FileDatedBefore1970IsOldAndGoesWithTheOthers) {
    old_file("a_old.bin", 10);
    write_file(downloads / "b_1969.bin", 20);
    const std::int64_t moon_landing = sys_days{year{1969} / July / 20}.time_since_epoch().count() * 86'400LL;
    if (!test_support::set_modified_seconds(downloads / "b_1969.bin", moon_landing)) {
        GTEST_SKIP() << "this file system cannot keep a file time in 1969";
    }
    write_file(downloads / "c_old.bin", 30);
    set_modified(downloads / "c_old.bin", now - days{50});
    for (const char* zone : {"UTC", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        SCOPED_TRACE(zone);
        const TimeZone local{zone};
        const auto found = status(false);
        ASSERT_TRUE(found.ok);
        EXPECT_EQ(found.count, 3);
    }
    const auto cleaned = clean(false);
    EXPECT_TRUE(cleaned.ok);
    EXPECT_EQ(cleaned.deleted, 3);
    EXPECT_TRUE(fs::is_empty(downloads));
}

INSTANTIATE_TEST_SUITE_P(Times, DownloadsFarTimeTest,
                         ::testing::Values(FarTime{"after_2262", year{2300} / 1 / 1, false},
                                           FarTime{"before_1677", year{1650} / 1 / 1, true},
                                           // The day after Windows' first: a time of zero means "unchanged" to it.
                                           FarTime{"in_1601", year{1601} / 1 / 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadsControllerTest, DownloadWrittenIntoAnOldFolderDuringTheCleanStays) {
    write_file(downloads / "old-tree/sub/a.bin", 10);
    set_tree_modified(downloads / "old-tree", old_time);
    // The folder rule reads the clock once, for a.bin; right then a download lands in the folder.
    int readings = 0;
    const Clock download_meanwhile = [&] {
        if (++readings == 1) {
            write_file(downloads / "old-tree/sub/new.part", 10);
            set_modified(downloads / "old-tree/sub/new.part", recent_time);
        }
        return now;
    };

    const auto cleaned = clean_downloads(downloads, true, download_meanwhile);
    EXPECT_TRUE(cleaned.ok);
    EXPECT_EQ(cleaned.deleted, 1);
    EXPECT_FALSE(fs::exists(downloads / "old-tree/sub/a.bin"));
    EXPECT_TRUE(fs::exists(downloads / "old-tree/sub/new.part"));
    EXPECT_EQ(status(true).count, 0);
}

// A top-level file saved again between its selection and its deletion is new: its age is read again through
// what deletes it, and it stays, uncounted.
TEST_F(DownloadsControllerTest, FileSavedAgainBetweenItsSelectionAndItsDeletionStays) {
    write_file(downloads / "report.pdf", 10);
    set_modified(downloads / "report.pdf", old_time);
    int readings = 0;
    const Clock saved_meanwhile = [&] {
        if (++readings == 1) {
            set_modified(downloads / "report.pdf", recent_time);
        }
        return now;
    };
    const auto cleaned = clean_downloads(downloads, false, saved_meanwhile);
    EXPECT_TRUE(cleaned.ok);
    EXPECT_EQ(cleaned.deleted, 0);
    EXPECT_TRUE(fs::exists(downloads / "report.pdf"));
}

#ifndef _WIN32
enum class MountKind { tmpfs, bind };

class DownloadsMountTest : public DownloadsControllerTest, public ::testing::WithParamInterface<MountKind> {
protected:
    // Another file system at `where`: a fresh tmpfs, or a folder outside Downloads bound there.
    void mount_at(std::optional<test_support::TestMount>& mount, const fs::path& where) {
        if (GetParam() == MountKind::tmpfs) {
            mount.emplace(where);
        } else {
            const fs::path source = temp / ("source-" + where.filename().string() + std::to_string(++sources));
            fs::create_directories(source);
            mount.emplace(source, where);
        }
        ASSERT_TRUE(mount->mounted());
    }
    int sources = 0;
};

TEST_P(DownloadsMountTest, FolderOfAnotherFileSystemIsNeitherWalkedNorEmptied) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "needs root to mount a file system inside Downloads";
    }
    write_file(downloads / "old-tree/a.bin");
    std::optional<test_support::TestMount> inside;
    std::optional<test_support::TestMount> top;
    mount_at(inside, downloads / "old-tree/stick");
    mount_at(top, downloads / "stick");
    write_file(downloads / "old-tree/stick/kept.bin", megabyte);
    write_file(downloads / "stick/kept.bin", megabyte);
    set_tree_modified(downloads, old_time);

    const auto found = status(true);
    EXPECT_EQ(found.count, 1);
    EXPECT_EQ(found.size_mb, 0.0);
    EXPECT_EQ(clean(true).deleted, 1);
    EXPECT_FALSE(fs::exists(downloads / "old-tree/a.bin"));
    EXPECT_TRUE(fs::exists(downloads / "old-tree/stick/kept.bin"));
    EXPECT_TRUE(fs::exists(downloads / "stick/kept.bin"));
}

INSTANTIATE_TEST_SUITE_P(Mounts, DownloadsMountTest, ::testing::Values(MountKind::tmpfs, MountKind::bind),
                         [](const auto& info) {
                             return std::string(info.param == MountKind::tmpfs ? "tmpfs" : "bind");
                         });

// A Downloads folder that leads to the home folder, to a folder above it, or to the top of a file system holds
// the user's other files: it is neither counted nor cleaned. Its own top-level link is followed otherwise.
#ifndef _WIN32
TEST_F(DownloadsControllerTest, DownloadsThatLeadsToHomeOrAboveIsRefused) {
    // The home is known by a name that leads elsewhere: the folders above it are found both by that name and
    // as the system goes up from where it really is.
    const fs::path real_home = temp / "disk/users/ana";
    const fs::path home = temp / "home/ana";
    const fs::path elsewhere = temp / "disk/descargas";
    for (const fs::path& folder : {real_home / "Documents", temp / "disk/users", elsewhere}) {
        write_file(folder / "old.bin", megabyte);
        set_tree_modified(folder, old_time);
    }
    fs::create_directory(temp / "home");
    fs::create_directory_symlink(real_home, home);
    const struct {
        const char* name;
        fs::path target;
        bool refused;
    } cases[] = {{"the home", real_home, true},
                 {"the home, by a name ending in a separator", home / "", true},
                 {"the folder above the home where it really is", temp / "disk/users", true},
                 {"the folder above the home's name", temp / "home", true},
                 {"the top of the file system", "/", true},
                 {"a folder of its own", elsewhere, false}};
    for (const auto& place : cases) {
        SCOPED_TRACE(place.name);
        fs::remove(home / "Downloads");
        fs::create_directory_symlink(place.target, home / "Downloads");
        EXPECT_EQ(get_downloads_status(home / "Downloads", true, clock).ok, !place.refused);
        if (place.target != "/") {  // nothing is cleaned outside the test's own folder, whatever happens
            EXPECT_EQ(clean_downloads(home / "Downloads", true, clock).ok, !place.refused);
        }
    }
    EXPECT_TRUE(fs::exists(real_home / "Documents/old.bin"));
    EXPECT_TRUE(fs::exists(temp / "disk/users/old.bin"));
    EXPECT_FALSE(fs::exists(elsewhere / "old.bin")) << "a Downloads of its own is cleaned through its link";
}

// A file system mounted on Downloads itself (a tmpfs, or a folder bound there, which may be the home or a whole
// disk): its top is no folder of its own, and nothing on it is counted or cleaned.
TEST_P(DownloadsMountTest, DownloadsThatIsAMountPointIsRefused) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "needs root to mount a file system on Downloads";
    }
    std::optional<test_support::TestMount> mounted;
    mount_at(mounted, downloads);
    write_file(downloads / "viejo.pdf", megabyte);
    write_file(downloads / "Fotos/playa.jpg", megabyte);
    set_tree_modified(downloads, old_time);

    EXPECT_FALSE(status(true).ok);
    EXPECT_FALSE(status(false).ok);
    EXPECT_FALSE(clean(true).ok);
    EXPECT_TRUE(fs::exists(downloads / "viejo.pdf"));
    EXPECT_TRUE(fs::exists(downloads / "Fotos/playa.jpg"));
}

TEST_P(DownloadsMountTest, DownloadsAtTheTopOfAFileSystemIsRefused) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "needs root to mount a file system at Downloads";
    }
    std::optional<test_support::TestMount> stick;
    mount_at(stick, temp / "stick");
    write_file(temp / "stick/Fotos/old.jpg", megabyte);
    set_tree_modified(temp / "stick", old_time);
    fs::remove(downloads);
    fs::create_directory_symlink(temp / "stick", downloads);

    EXPECT_FALSE(status(true).ok);
    EXPECT_FALSE(clean(true).ok);
    EXPECT_TRUE(fs::exists(temp / "stick/Fotos/old.jpg"));
}
#endif

TEST_F(DownloadsControllerTest, SizesAddUpWithoutWrappingAround) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "needs root to mount a tmpfs, which holds files of 2^63 - 1 bytes";
    }
    std::optional<test_support::TestMount> huge;
    on_a_volume_of_its_own(huge);
    constexpr auto largest_file = static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max());
    for (const char* name : {"a", "b", "c", "tree/d", "tree/e"}) {
        write_file(downloads / name, largest_file);
    }
    set_tree_modified(downloads, old_time);

    const double most = _megabytes_rounded(std::numeric_limits<std::uintmax_t>::max());
    EXPECT_EQ(status(false).size_mb, most);
    const auto with_folders = status(true);
    EXPECT_EQ(with_folders.count, 4);
    EXPECT_EQ(with_folders.size_mb, most);
}
#endif

// The top of a volume is never a Downloads folder, on any system (only its status is asked for: the test
// touches nothing there).
TEST_F(DownloadsControllerTest, TopOfAVolumeIsRefused) {
    const fs::path top = fs::absolute(temp.path()).root_path();
    EXPECT_FALSE(get_downloads_status(top, true, clock).ok);
    EXPECT_FALSE(get_downloads_status(top, false, clock).ok);
}

TEST_F(DownloadsControllerTest, SizeInMegabytesRoundsHalfToEven) {
    struct Case {
        std::uintmax_t bytes;
        double megabytes;
    };
    for (const Case& c : {Case{0, 0.0}, Case{megabyte / 8, 0.12}, Case{3 * megabyte / 8, 0.38}, Case{5'000'000, 4.77},
                          Case{100 * megabyte, 100.0}, Case{25 * megabyte / 2, 12.5}, Case{1, 0.0},
                          Case{megabyte * 1000 + megabyte / 200, 1000.0}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(_megabytes_rounded(c.bytes), c.megabytes);
    }
}

// Files that the clean may delete and files that it may not, made on each platform's own terms. On POSIX
// root may delete anything, so the clean runs as an unprivileged user in a child process, in a sticky
// folder where it may delete only its own entries. On Windows a read-only file refuses the plain delete.
class DownloadsControllerRefusalTest : public DownloadsControllerTest {
protected:
    void SetUp() override {
#ifdef _WIN32
        DownloadsControllerTest::SetUp();
#else
        if (!test_support::can_switch_user()) {
            GTEST_SKIP() << "needs root to build files that only another user may delete";
        }
        DownloadsControllerTest::SetUp();
        fs::permissions(temp.path(), fs::perms::all, fs::perm_options::replace);
        fs::permissions(downloads, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
#endif
    }
    void deletable(const fs::path& path) {
#ifdef _WIN32
        static_cast<void>(path);
#else
        test_support::give_to_unprivileged(path);
#endif
    }
    void undeletable(const fs::path& path) {
#ifdef _WIN32
        test_support::set_read_only(path);
#else
        static_cast<void>(path);  // root's, in a folder where only the owner may delete
#endif
    }
    // A clean record as a number: 1 when it failed, 100 + deleted when it went through.
    int clean_as_user(bool include_folders) {
        const auto run = [this, include_folders] {
            const auto cleaned = clean(include_folders);
            return cleaned.ok ? 100 + static_cast<int>(*cleaned.deleted) : 1;
        };
#ifdef _WIN32
        return run();
#else
        return test_support::run_unprivileged(run);
#endif
    }
};

TEST_F(DownloadsControllerRefusalTest, FileThatCannotBeDeletedEndsTheCleanInListingOrder) {
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        old_file(name);
        deletable(downloads / name);
    }
    old_file("undeletable");
    undeletable(downloads / "undeletable");
    std::vector<std::string> listing;
    for (const auto& entry : fs::directory_iterator(downloads)) {
        listing.push_back(entry.path().filename().string());
    }

    EXPECT_EQ(clean_as_user(false), 1);

    bool past_failure = false;
    for (const std::string& name : listing) {
        SCOPED_TRACE(name);
        if (name == "undeletable") {
            past_failure = true;
        }
        EXPECT_EQ(fs::exists(downloads / name), past_failure);
    }
}

TEST_F(DownloadsControllerRefusalTest, TreeRemovedOnlyInPartStillCountsAndIsCountedAgain) {
    write_file(downloads / "tree/mine.bin", 10);
    write_file(downloads / "tree/locked/kept.bin", 10);
    set_tree_modified(downloads / "tree", old_time);
    for (const fs::path& path : {downloads / "tree", downloads / "tree/mine.bin"}) {
        deletable(path);
    }
    undeletable(downloads / "tree/locked/kept.bin");

    EXPECT_EQ(clean_as_user(true), 101);
    EXPECT_FALSE(fs::exists(downloads / "tree/mine.bin"));
    EXPECT_TRUE(fs::exists(downloads / "tree/locked/kept.bin"));
    EXPECT_EQ(status(true).count, 1);
}

#ifndef _WIN32
TEST_F(DownloadsControllerRefusalTest, SubfoldersOfAReadOnlyFolderAreEmptiedToo) {
    write_file(downloads / "tree/read-only/sub/old.bin", 10);
    set_tree_modified(downloads / "tree", old_time);
    for (const fs::path& path : {downloads / "tree", downloads / "tree/read-only", downloads / "tree/read-only/sub",
                                 downloads / "tree/read-only/sub/old.bin"}) {
        deletable(path);
    }
    fs::permissions(downloads / "tree/read-only", fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);

    EXPECT_EQ(clean_as_user(true), 101);
    EXPECT_FALSE(fs::exists(downloads / "tree/read-only/sub/old.bin"));
    EXPECT_TRUE(fs::exists(downloads / "tree/read-only/sub"));
}

TEST_F(DownloadsControllerRefusalTest, FolderThatCannotBeListedFailsTheStatus) {
    old_file("old");
    fs::permissions(downloads, fs::perms::none, fs::perm_options::replace);
    const int result = test_support::run_unprivileged([&] { return status(false).ok ? 1 : 0; });
    EXPECT_EQ(result, 0);
}
#endif

}  // namespace
}  // namespace tarvelo::downloads_controller
