// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/trash/trash_freedesktop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scoped_variable.h"
#include "support/temp_folder.h"
#include "support/test_mount.h"
#include "support/unprivileged.h"

namespace tarvelo::trash {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_file;
using Status = std::optional<std::pair<std::int64_t, std::int64_t>>;

// A reading that succeeded and found no item, which is not the same as std::nullopt, a reading
// that failed. Comparing with this value therefore also checks that the query did not fail.
const Status nothing = std::pair<std::int64_t, std::int64_t>{0, 0};

// The first number is the count of entries directly inside files/, the second the bytes of the
// files at any depth below them. A folder with two files in it is thus one item with both sizes
// added.
Status counted(std::int64_t items, std::int64_t bytes) {
    return std::pair{items, bytes};
}

// Puts a file of `size` bytes into a trash as one item, with its info file.
void trashed_file(const fs::path& trash, const std::string& name, std::uintmax_t size) {
    // Callers make no folders first, so a trash comes into being with its first item. The 64 bytes
    // of the info file are there to show up in a total that wrongly took info/ into account.
    write_file(trash / "files" / name, size);
    write_file(trash / "info" / (name + ".trashinfo"), 64);
}

// Writes the record alone, for items that are folders or links built by the test itself, and for
// records whose item is deliberately absent.
void info_for(const fs::path& trash, const std::string& name) {
    write_file(trash / "info" / (name + ".trashinfo"), 64);
}

// lchown changes a link itself and not what it points to. A failure throws, since a test that went
// on with the wrong owner would pass or fail for a reason other than the one it checks.
void give_to_root(const fs::path& path) {
    if (lchown(path.c_str(), 0, 0) != 0) {
        throw std::runtime_error("cannot hand back " + path.string());
    }
}

// Looks at the entry without following it, so a link that leads nowhere still counts as there.
// fs::exists on the path itself would follow the link and answer false.
bool exists_as_entry(const fs::path& path) {
    return fs::exists(fs::symlink_status(path));
}

// The order is whatever the directory gives, so callers compare with an empty list or with a
// single name. A missing folder throws rather than giving an empty list.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Gives each test a home trash, one volume and a folder outside both, all under one temporary
// folder. Tests change `places` freely, since the functions under test take it as an argument and
// each test has a fixture of its own.
class FreedesktopTrashTest : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are initialised from it in the order of
    // declaration, and it is destroyed after them.
    TempFolder temp;
    fs::path home_trash = temp / "home/.local/share/Trash";
    fs::path volume = temp / "volume";
    fs::path elsewhere = temp / "elsewhere";
    // Built from home_trash and volume, so it must be declared after both. Tests that need more
    // volumes append to volume_tops.
    TrashPlaces places{home_trash, {volume}};
    // The name a volume trash carries for this user. Under root it is "0", which the cases run by
    // an unprivileged child replace with the other user's number.
    std::string uid = std::to_string(getuid());

    // Leaves out the home trash and the volume trashes on purpose: a test that wants one missing,
    // a link or a mount point can then put what it needs at that path.
    void SetUp() override {
        fs::create_directories(volume);
        fs::create_directories(elsewhere);
    }

    // A volume may hold two trashes for one user: a folder named by the uid inside a .Trash shared
    // by all users, and a .Trash-uid folder of the user's own. Both are looked at, and their items
    // add up.
    fs::path shared_trash() const { return volume / ".Trash" / uid; }
    fs::path own_trash() const { return volume / (".Trash-" + uid); }
    // The mode is set in a second step with replace, since the umask would take bits away from a
    // folder as it is created. The result is 1777: everybody may write, but an entry can be
    // removed or renamed just by its owner, the folder's owner or root.
    void make_sticky_shared_folder() const {
        fs::create_directories(volume / ".Trash");
        fs::permissions(volume / ".Trash", fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    }
};

// A trash that does not exist is an empty one and no failure, for the home as for a volume.
// Emptying it reports success.
TEST_F(FreedesktopTrashTest, MissingTrashesAreEmptyAndEmptyingThemSucceeds) {
    EXPECT_EQ(recycle_bin_status(places), nothing);
    EXPECT_TRUE(empty_recycle_bin(places));
    EXPECT_EQ(recycle_bin_status(TrashPlaces{}), nothing);  // no home folder at all

    fs::create_directories(home_trash);  // a trash without files/ yet
    fs::create_directories(own_trash());
    EXPECT_EQ(recycle_bin_status(places), nothing);
    EXPECT_TRUE(empty_recycle_bin(places));
    // Emptying takes the contents and leaves the trash folder itself standing.
    EXPECT_TRUE(fs::is_directory(home_trash));
}

// The four items are report.pdf, photos, hollow and .hidden, with 100 + (1000 + 24) + 0 + 3 = 1127
// bytes. The 500 bytes of directorysizes and the info files lie outside files/ and add nothing.
TEST_F(FreedesktopTrashTest, CountsEachEntryOfFilesAndTheBytesOfEveryFileInIt) {
    trashed_file(home_trash, "report.pdf", 100);
    write_file(home_trash / "files/photos/a.jpg", 1000);
    write_file(home_trash / "files/photos/2024/b.jpg", 24);
    fs::create_directories(home_trash / "files/photos/empty");
    info_for(home_trash, "photos");
    fs::create_directories(home_trash / "files/hollow");
    info_for(home_trash, "hollow");
    write_file(home_trash / "files/.hidden", 3);  // no info file: still an entry of files/
    write_file(home_trash / "directorysizes", 500);

    EXPECT_EQ(recycle_bin_status(places), counted(4, 1127));
}

// The trash's size cache, a line "size mtime name" per folder item: a line whose mtime is its info file's gives
// the folder's size without a walk (a size unlike the real one shows which was taken); any other is walked, and
// a file that is not wholly such lines is not read at all.
TEST_F(FreedesktopTrashTest, FolderSizesComeFromTheSizeCacheWhereItStillHolds) {
    // Without the cache the total is 600 + 400 + 10 + 0 = 1010. A cache line that is accepted puts
    // 5000 in place of the folder's 1000, so the total becomes 5010.
    write_file(home_trash / "files/mis fotos/a.jpg", 600);
    write_file(home_trash / "files/mis fotos/sub/b.jpg", 400);
    info_for(home_trash, "mis fotos");
    trashed_file(home_trash, "nota.txt", 10);
    trashed_file(home_trash, "sin registro", 0);
    // Leaves a file without its info file, and the next line makes a folder that never had one.
    // Both remain items, which is why each case below expects 4.
    fs::remove(home_trash / "info/sin registro.trashinfo");
    fs::create_directories(home_trash / "files/sin registro2");
    struct stat record {};
    // The time is read back from the info file just written, because a cache line holds only when
    // it carries exactly that second. The stale value is one second later, the smallest difference
    // the line can express.
    ASSERT_EQ(stat((home_trash / "info/mis fotos.trashinfo").c_str(), &record), 0);
    const std::string mtime = std::to_string(record.st_mtime);
    const std::string stale = std::to_string(record.st_mtime + 1);
    // Names in the cache are percent-encoded, so "mis%20fotos" stands for the folder "mis fotos"
    // and "mis%2" is an escape cut short. In the case that ends with "basura" the line for the
    // folder is good by itself, yet the malformed last line discards it too and the total falls
    // back to 1010.
    const struct {
        std::string cache;
        std::int64_t bytes;
    } cases[] = {
        {"5000 " + mtime + " mis%20fotos\n", 5010},
        {"5000 " + mtime + " mis%20fotos\n7 " + mtime + " nota.txt\n", 5010},  // a file's own size, always
        {"5000 " + mtime + " sin%20registro2\n", 1010},                        // no info file to hold it
        {"5000 " + stale + " mis%20fotos\n", 1010},
        {"5000 " + mtime + " mis%20fotos", 1010},  // cut short
        {"5000 " + mtime + "\n", 1010},
        {"cinco " + mtime + " mis%20fotos\n", 1010},
        {"5000 " + mtime + " mis%2\n", 1010},
        {"7 " + mtime + " otra\n5000 " + mtime + " mis%20fotos\nbasura\n", 1010},
        {"", 1010},
    };
    for (const auto& c : cases) {
        // Rewrites the cache alone and leaves info/ untouched, so the time taken above stays right
        // for every case. It also means each query has to read the cache afresh.
        std::ofstream(home_trash / "directorysizes", std::ios::binary | std::ios::trunc) << c.cache;
        EXPECT_EQ(recycle_bin_status(places), counted(4, c.bytes)) << c.cache;
    }
}

// One mount is a new file system and the other a bind of a folder from the same one as the trash.
// The second has the trash's own device number, so comparing device numbers alone would not notice
// that it is a mount.
TEST_F(FreedesktopTrashTest, FolderOfAnotherFileSystemInsideAnItemIsNeitherCountedNorEmptied) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "needs root to mount file systems inside a trash item";
    }
    trashed_file(home_trash, "item/own.bin", 10);
    info_for(home_trash, "item");
    write_file(elsewhere / "bound.bin", 1000);
    const test_support::TestMount stick(home_trash / "files/item/stick");
    const test_support::TestMount bound(elsewhere, home_trash / "files/item/bound");
    ASSERT_TRUE(stick.mounted());
    ASSERT_TRUE(bound.mounted());
    // Written after the mount, so that the file lands on the mounted file system and not in the
    // folder hidden beneath it.
    write_file(home_trash / "files/item/stick/kept.bin", 100);

    // Just own.bin counts: 10 bytes, where walking into the mounts would give 10 + 100 + 1000 =
    // 1110.
    EXPECT_EQ(recycle_bin_status(places), counted(1, 10));
    // The item's folder cannot go while mounts stand in it, so the emptying fails. What belongs to
    // the item itself is still deleted, and its info file stays because something of the item is
    // left.
    EXPECT_FALSE(empty_recycle_bin(places));
    EXPECT_FALSE(fs::exists(home_trash / "files/item/own.bin"));
    EXPECT_TRUE(fs::exists(home_trash / "files/item/stick/kept.bin"));
    EXPECT_TRUE(fs::exists(elsewhere / "bound.bin"));
    EXPECT_TRUE(fs::exists(home_trash / "info/item.trashinfo"));
}

// Two files of 2^63 - 1 bytes each would overflow a signed 64-bit sum. The total is held at the
// largest value instead of wrapping to a negative number, while the count still reaches 2.
TEST_F(FreedesktopTrashTest, ByteTotalStopsAtItsLargestValue) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "needs root to mount a tmpfs, which holds files of 2^63 - 1 bytes";
    }
    const test_support::TestMount huge(home_trash.parent_path());  // the data home: the trash is no volume's top
    ASSERT_TRUE(huge.mounted());
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    trashed_file(home_trash, "a", static_cast<std::uintmax_t>(largest));
    trashed_file(home_trash, "b", static_cast<std::uintmax_t>(largest));

    EXPECT_EQ(recycle_bin_status(places), counted(2, largest));
}

// Three links and one folder make four items, and the 7 bytes are those of real.bin alone. Neither
// the length of a link's own target path nor the size of what it leads to is added, at the top of
// files/ or deeper.
TEST_F(FreedesktopTrashTest, LinksAreItemsOfNoSizeAndNeverLeadOutside) {
    write_file(elsewhere / "big.bin", 5000);
    write_file(elsewhere / "tree/inner.bin", 700);
    fs::create_directories(home_trash / "files");
    fs::create_symlink(elsewhere / "big.bin", home_trash / "files/file-link");
    fs::create_directory_symlink(elsewhere / "tree", home_trash / "files/folder-link");
    fs::create_symlink(temp / "nowhere", home_trash / "files/dangling");
    write_file(home_trash / "files/folder/real.bin", 7);
    fs::create_directory_symlink(elsewhere / "tree", home_trash / "files/folder/inner-folder-link");
    fs::create_symlink(elsewhere / "big.bin", home_trash / "files/folder/inner-file-link");
    for (const char* name : {"file-link", "folder-link", "dangling", "folder"}) {
        info_for(home_trash, name);
    }

    EXPECT_EQ(recycle_bin_status(places), counted(4, 7));
    EXPECT_TRUE(empty_recycle_bin(places));
    EXPECT_TRUE(names_in(home_trash / "files").empty());
    EXPECT_TRUE(names_in(home_trash / "info").empty());
    // The targets keep their sizes after the emptying, which shows that links were removed as
    // entries and that no deletion went through them.
    EXPECT_EQ(fs::file_size(elsewhere / "big.bin"), 5000U);
    EXPECT_EQ(fs::file_size(elsewhere / "tree/inner.bin"), 700U);
}

// Each trash holds sizes of a different magnitude, so a wrong total tells which one was missed.
// The sum is 10 + 200 + 300 + 4000 + 50000 = 54510 for five items; without the shared trash it
// would be 54010 for three.
TEST_F(FreedesktopTrashTest, AddsTheTrashesOfEveryVolumeToTheHomeTrash) {
    const fs::path second_volume = temp / "second";
    places.volume_tops.push_back(second_volume);
    trashed_file(home_trash, "home.txt", 10);
    make_sticky_shared_folder();
    trashed_file(shared_trash(), "shared-1.bin", 200);
    trashed_file(shared_trash(), "shared-2.bin", 300);
    trashed_file(own_trash(), "own.bin", 4000);
    trashed_file(second_volume / (".Trash-" + uid), "second.bin", 50000);
    // A volume whose folder does not exist adds nothing and fails neither the query nor the
    // emptying.
    places.volume_tops.push_back(temp / "not-mounted-any-more");

    EXPECT_EQ(recycle_bin_status(places), counted(5, 54510));
    EXPECT_TRUE(empty_recycle_bin(places));
    EXPECT_EQ(recycle_bin_status(places), nothing);
    for (const fs::path& trash : {home_trash, shared_trash(), own_trash(), second_volume / (".Trash-" + uid)}) {
        SCOPED_TRACE(trash.string());
        EXPECT_TRUE(names_in(trash / "files").empty());
        EXPECT_TRUE(names_in(trash / "info").empty());
    }
}

// The same folder is given directly, through a link and with a trailing dot. Comparing the paths
// as text would find three volumes and report 3 items with 90 bytes.
TEST_F(FreedesktopTrashTest, AVolumeSeenTwiceCountsOnce) {
    trashed_file(own_trash(), "own.bin", 30);
    fs::create_directory_symlink(volume, temp / "same-volume");
    places.volume_tops = {volume, temp / "same-volume", volume / "."};
    EXPECT_EQ(recycle_bin_status(places), counted(1, 30));
}

// A volume trash that another user could have put or swapped there is never read nor emptied.
struct RefusedVolumeTrash {
    const char* what;
    // Builds the refused trash with one item in it; answers the item's path.
    std::function<fs::path(const fs::path& volume, const fs::path& elsewhere, const std::string& uid)> make;
    // Set for the cases that change a folder's owner, which takes root; without it they are
    // skipped and the others still run.
    bool needs_another_user = false;
};

// Takes the folders from the fixture above and adds the parameter, so that each refused layout
// runs as a test of its own on a fresh temporary folder.
class RefusedVolumeTrashTest : public FreedesktopTrashTest, public ::testing::WithParamInterface<RefusedVolumeTrash> {};

// GoogleTest finds this by its name and argument type and prints the description when a case
// fails; without it the parameter would be shown as raw bytes.
void PrintTo(const RefusedVolumeTrash& refused, std::ostream* out) {
    *out << refused.what;
}

// A refused volume trash is passed over: the status is a successful zero and the emptying reports
// success. That differs from a refused home trash, which fails both.
TEST_P(RefusedVolumeTrashTest, IsNeitherCountedNorEmptied) {
    if (GetParam().needs_another_user && !test_support::can_switch_user()) {
        GTEST_SKIP() << "needs root to hand a folder to another user";
    }
    const fs::path item = GetParam().make(volume, elsewhere, uid);
    // Makes sure the item was really built, since a zero count would prove nothing about a trash
    // that was never there.
    ASSERT_TRUE(fs::exists(item));
    EXPECT_EQ(recycle_bin_status(places), nothing);
    EXPECT_TRUE(empty_recycle_bin(places));
    EXPECT_TRUE(fs::exists(item));
}

// Answers the folder it was given, so that a call can be used as the start of a longer path.
fs::path sticky(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    return folder;
}

fs::path item_in(const fs::path& trash) {
    trashed_file(trash, "kept.bin", 10);
    return trash / "files/kept.bin";
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, RefusedVolumeTrashTest,
    ::testing::Values(RefusedVolumeTrash{"shared .Trash without the sticky bit",
                                         [](const fs::path& volume, const fs::path&, const std::string& uid) {
                                             // With mode 0777 and no sticky bit, any user could
                                             // rename or replace the folder that another one has
                                             // inside .Trash, so its contents cannot be taken to
                                             // be this user's.
                                             fs::create_directories(volume / ".Trash");
                                             fs::permissions(volume / ".Trash", fs::perms::all,
                                                             fs::perm_options::replace);
                                             return item_in(volume / ".Trash" / uid);
                                         }},
                      RefusedVolumeTrash{"shared .Trash that is a link to a sticky folder",
                                         [](const fs::path& volume, const fs::path& elsewhere, const std::string& uid) {
                                             // The folder behind the link has the right mode, so
                                             // the link is the one thing left to refuse.
                                             const fs::path real = sticky(elsewhere / "shared");
                                             fs::create_directory_symlink(real, volume / ".Trash");
                                             return item_in(real / uid);
                                         }},
                      RefusedVolumeTrash{"user's folder in .Trash that is a link",
                                         [](const fs::path& volume, const fs::path& elsewhere, const std::string& uid) {
                                             // Here .Trash itself is in order, and the link is one
                                             // level lower, at the folder named by the uid.
                                             sticky(volume / ".Trash");
                                             fs::create_directories(elsewhere / "mine");
                                             fs::create_directory_symlink(elsewhere / "mine", volume / ".Trash" / uid);
                                             return item_in(elsewhere / "mine");
                                         }},
                      RefusedVolumeTrash{"user's folder in .Trash owned by another user",
                                         [](const fs::path& volume, const fs::path&, const std::string& uid) {
                                             // The item is put in first and the uid folder handed
                                             // over afterwards. The mode of .Trash is right and no
                                             // link is involved, so the owner alone decides.
                                             const fs::path item = item_in(sticky(volume / ".Trash") / uid);
                                             test_support::give_to_unprivileged(volume / ".Trash" / uid);
                                             return item;
                                         },
                                         true},
                      RefusedVolumeTrash{".Trash-$uid owned by another user",
                                         [](const fs::path& volume, const fs::path&, const std::string& uid) {
                                             const fs::path item = item_in(volume / (".Trash-" + uid));
                                             test_support::give_to_unprivileged(volume / (".Trash-" + uid));
                                             return item;
                                         },
                                         true},
                      RefusedVolumeTrash{".Trash-$uid that is a link",
                                         [](const fs::path& volume, const fs::path& elsewhere, const std::string& uid) {
                                             fs::create_directories(elsewhere / "own");
                                             fs::create_directory_symlink(elsewhere / "own",
                                                                          volume / (".Trash-" + uid));
                                             return item_in(elsewhere / "own");
                                         }},
                      RefusedVolumeTrash{"files/ that is a link",
                                         [](const fs::path& volume, const fs::path& elsewhere, const std::string& uid) {
                                             // The .Trash-uid folder is a real one of this user's
                                             // and would be accepted. The link sits at files/
                                             // inside it, so checking the top of the trash is not
                                             // enough.
                                             const fs::path item = item_in(elsewhere / "other-trash");
                                             fs::create_directories(volume / (".Trash-" + uid));
                                             fs::create_directory_symlink(elsewhere / "other-trash/files",
                                                                          volume / (".Trash-" + uid) / "files");
                                             return item;
                                         }}));

// Refusing the shared trash must not make the whole volume be skipped. Just the 20 bytes of the
// own trash count, not 30, and after the emptying the file in the shared trash is still there.
TEST_F(FreedesktopTrashTest, ANonStickySharedTrashLeavesTheVolumesOwnTrashInUse) {
    fs::create_directories(volume / ".Trash");
    fs::permissions(volume / ".Trash", fs::perms::all, fs::perm_options::replace);
    trashed_file(shared_trash(), "refused.bin", 10);
    trashed_file(own_trash(), "used.bin", 20);
    EXPECT_EQ(recycle_bin_status(places), counted(1, 20));
    EXPECT_TRUE(empty_recycle_bin(places));
    EXPECT_TRUE(fs::exists(shared_trash() / "files/refused.bin"));
    EXPECT_FALSE(fs::exists(own_trash() / "files/used.bin"));
}

// A home trash that is a link, wherever it leads, or that is no folder of its own (the home or a folder above it,
// or the top of a file system, mounted there) would have the emptying take files that were never trashed: it is
// not read, its status fails and so does its emptying, and nothing anywhere goes.
struct RefusedHomeTrash {
    const char* what;
    // Builds the refused trash; answers a file that an emptying of it would remove.
    std::function<fs::path(const fs::path& home_trash, const fs::path& home, const fs::path& elsewhere,
                           std::vector<std::unique_ptr<test_support::TestMount>>& mounts)>
        make;
    // Set for the layouts that mount something at the home trash, which takes root.
    bool needs_mount = false;
    bool may_empty = true;  // false where a fault of the rule would empty a folder outside the test's own
};

class RefusedHomeTrashTest : public FreedesktopTrashTest, public ::testing::WithParamInterface<RefusedHomeTrash> {
protected:
    // Kept by the fixture so that the mounts last beyond the call that makes them, through the
    // whole test. As a member of the derived class it is destroyed before the temporary folder of
    // the base, so everything is unmounted before that folder is removed.
    std::vector<std::unique_ptr<test_support::TestMount>> mounts;
};

void PrintTo(const RefusedHomeTrash& refused, std::ostream* out) {
    *out << refused.what;
}

// The status must be std::nullopt and not a zero: a home trash that is refused is a failure the
// caller learns of, while a missing one is simply empty.
TEST_P(RefusedHomeTrashTest, IsNotReadAndFailsTheEmptyingWithoutTouchingAnything) {
    if (GetParam().needs_mount && !test_support::can_mount()) {
        GTEST_SKIP() << "needs root to mount a file system at the home trash";
    }
    const fs::path home = temp / "home";
    // Makes the data home and stops there, since a link cannot be created where a folder already
    // stands.
    fs::create_directories(home_trash.parent_path());
    trashed_file(own_trash(), "volume.bin", 20);  // a volume trash beside it is still emptied
    const fs::path kept = GetParam().make(home_trash, home, elsewhere, mounts);
    // Looks at the entry itself because in two cases the kept path is the link. A case whose mount
    // failed answers an empty path and is stopped here, before anything is emptied.
    ASSERT_TRUE(exists_as_entry(kept));
    EXPECT_EQ(recycle_bin_status(places), std::nullopt);
    if (GetParam().may_empty) {
        EXPECT_FALSE(empty_recycle_bin(places));
        EXPECT_TRUE(exists_as_entry(kept));
        // The volume trash is emptied even though the call answers false: a failure at the home
        // trash does not end the work on the others.
        EXPECT_FALSE(fs::exists(own_trash() / "files/volume.bin"));
    }
}

// Passes `kept` through unchanged, so that a case can make the link and name the file to watch in
// one statement.
fs::path link_home_trash(const fs::path& home_trash, const fs::path& target, const fs::path& kept) {
    fs::create_directory_symlink(target, home_trash);
    return kept;
}

INSTANTIATE_TEST_SUITE_P(
    Home, RefusedHomeTrashTest,
    ::testing::Values(RefusedHomeTrash{"a link to a trash elsewhere",
                                       [](const fs::path& trash, const fs::path&, const fs::path& elsewhere, auto&) {
                                           trashed_file(elsewhere / "Trash", "kept.bin", 10);
                                           return link_home_trash(trash, elsewhere / "Trash",
                                                                  elsewhere / "Trash/files/kept.bin");
                                       }},
                      RefusedHomeTrash{"a link to the home",
                                       [](const fs::path& trash, const fs::path& home, const fs::path&, auto&) {
                                           // The home gets a folder called files, so that seen
                                           // through the link it looks like a trash and carta.odt
                                           // like an item in it.
                                           write_file(home / "files/carta.odt", 10);
                                           return link_home_trash(trash, home, home / "files/carta.odt");
                                       }},
                      RefusedHomeTrash{"a link to the folder above the home",
                                       [](const fs::path& trash, const fs::path& home, const fs::path&, auto&) {
                                           // The same for info: a reader that followed the link
                                           // would find a folder of that name above the home and
                                           // take notas.txt for a record.
                                           write_file(home.parent_path() / "info/notas.txt", 10);
                                           return link_home_trash(trash, home.parent_path(),
                                                                  home.parent_path() / "info/notas.txt");
                                       }},
                      RefusedHomeTrash{"a link to the top of the file system",
                                       [](const fs::path& trash, const fs::path&, const fs::path&, auto&) {
                                           // Emptying is left out for this case by the last
                                           // argument, and the status alone is checked. The kept
                                           // entry is the link itself.
                                           return link_home_trash(trash, "/", trash);
                                       },
                                       false, false},
                      RefusedHomeTrash{"a link that leads nowhere",
                                       [](const fs::path& trash, const fs::path&, const fs::path& elsewhere, auto&) {
                                           // A plain look at the path would call this trash
                                           // missing, and a missing trash is empty and succeeds.
                                           // The link is there, though, so the query has to fail.
                                           return link_home_trash(trash, elsewhere / "nowhere", trash);
                                       }},
                      RefusedHomeTrash{"the home mounted there",
                                       [](const fs::path& trash, const fs::path& home, const fs::path&, auto& mounts) {
                                           write_file(home / "files/carta.odt", 10);
                                           // Binds the home onto a folder inside itself. No link
                                           // is involved, so a check for links alone would let the
                                           // emptying reach the home's own files folder.
                                           mounts.push_back(std::make_unique<test_support::TestMount>(home, trash));
                                           return mounts.back()->mounted() ? home / "files/carta.odt" : fs::path{};
                                       },
                                       true},
                      RefusedHomeTrash{"a file system of its own mounted there",
                                       [](const fs::path& trash, const fs::path&, const fs::path&, auto& mounts) {
                                           mounts.push_back(std::make_unique<test_support::TestMount>(trash));
                                           // Written after the mount so that the item lies on the
                                           // mounted file system, where a reader of the trash
                                           // would see it.
                                           trashed_file(trash, "kept.bin", 10);
                                           return mounts.back()->mounted() ? trash / "files/kept.bin" : fs::path{};
                                       },
                                       true}));

// Only the trash itself must not be a link: the data home may be reached through one.
TEST_F(FreedesktopTrashTest, AHomeTrashInADataHomeReachedThroughALinkIsUsed) {
    // The trash is a real folder at the end of the path; the link made below stands one level
    // higher, at the data home.
    trashed_file(elsewhere / "share/Trash", "a.bin", 10);
    // Goes up two levels to .local, because the share folder itself must be free for the link.
    fs::create_directories(home_trash.parent_path().parent_path());
    fs::create_directory_symlink(elsewhere / "share", home_trash.parent_path());
    EXPECT_EQ(recycle_bin_status(places), counted(1, 10));
    EXPECT_TRUE(empty_recycle_bin(places));
    EXPECT_FALSE(fs::exists(elsewhere / "share/Trash/files/a.bin"));
}

// The order matters to a reader that comes in between: an item without a record is still counted,
// while a record without its item may belong to a trashing under way. An item that has no info
// file is removed as well.
TEST_F(FreedesktopTrashTest, EmptyingRemovesEachItemThenItsInfoFileAndTheSizeCache) {
    trashed_file(home_trash, "a.txt", 1);
    write_file(home_trash / "files/folder/deep/b.txt", 2);
    info_for(home_trash, "folder");
    write_file(home_trash / "files/no-info.bin", 3);
    write_file(home_trash / "directorysizes", 40);
    // An info file whose item is not there yet may belong to a trashing in progress: it is left alone.
    info_for(home_trash, "being-trashed");

    EXPECT_TRUE(empty_recycle_bin(places));
    EXPECT_TRUE(names_in(home_trash / "files").empty());
    // The one record left was written a moment ago, so its age marks it as possibly in use.
    // Without an item in files/ it adds nothing to the status either.
    EXPECT_EQ(names_in(home_trash / "info"), std::vector<std::string>{"being-trashed.trashinfo"});
    EXPECT_FALSE(exists_as_entry(home_trash / "directorysizes"));
    EXPECT_EQ(recycle_bin_status(places), nothing);
}

// An emptying killed between an item and its info file leaves the info file alone: the next emptying takes it.
TEST_F(FreedesktopTrashTest, OldInfoFilesLeftWithoutTheirItemGo) {
    const auto hour_ago = std::chrono::system_clock::now() - std::chrono::hours{1};
    // The record is written first and aged afterwards, since writing sets the time anew. An hour
    // is old enough to be taken for a leftover, and the third record, fresh and equally without an
    // item, shows that age decides.
    info_for(home_trash, "left-by-a-kill");
    test_support::set_modified(home_trash / "info/left-by-a-kill.trashinfo", hour_ago);
    fs::create_directories(home_trash / "files");
    info_for(own_trash(), "volume-orphan");
    test_support::set_modified(own_trash() / "info/volume-orphan.trashinfo", hour_ago);
    info_for(home_trash, "being-trashed");

    EXPECT_TRUE(empty_recycle_bin(places));
    EXPECT_EQ(names_in(home_trash / "info"), std::vector<std::string>{"being-trashed.trashinfo"});
    EXPECT_TRUE(names_in(own_trash() / "info").empty()) << "a trash without files/ has no item at all";
}

// The item goes because files/ is a real folder. Its record is reached through a link and is left
// alone, and a record that stays behind turns the result into a failure.
TEST_F(FreedesktopTrashTest, AnInfoFolderThatIsALinkKeepsItsFilesAndFailsTheEmptying) {
    trashed_file(elsewhere, "a.bin", 10);
    write_file(home_trash / "files/a.bin", 10);
    fs::create_directory_symlink(elsewhere / "info", home_trash / "info");
    EXPECT_FALSE(empty_recycle_bin(places));
    EXPECT_FALSE(fs::exists(home_trash / "files/a.bin"));
    EXPECT_TRUE(fs::exists(elsewhere / "info/a.bin.trashinfo"));
}

// Two ways in which files/ is no folder to read: a link to a real one, then an ordinary file. Both
// fail, unlike a trash with no files/ at all, which is empty.
TEST_F(FreedesktopTrashTest, AHomeTrashThatCannotBeReadWithoutFollowingALinkFails) {
    trashed_file(elsewhere, "kept.bin", 10);
    fs::create_directories(home_trash);
    fs::create_directory_symlink(elsewhere / "files", home_trash / "files");
    EXPECT_EQ(recycle_bin_status(places), std::nullopt);
    EXPECT_FALSE(empty_recycle_bin(places));
    EXPECT_TRUE(fs::exists(elsewhere / "files/kept.bin"));

    // Removes the link and not the folder behind it, to free the name for the ordinary file.
    fs::remove(home_trash / "files");
    write_file(home_trash / "files", 10);  // not a folder
    EXPECT_EQ(recycle_bin_status(places), std::nullopt);
    EXPECT_FALSE(empty_recycle_bin(places));
}

TEST(TrashPlacesTest, HomeTrashLiesInTheDataHomeOrInLocalShare) {
    const test_support::ScopedVariable home("HOME", "/home/someone");
    {
        const test_support::ScopedVariable data("XDG_DATA_HOME", "/data/someone");
        EXPECT_EQ(current_places().home_trash, fs::path("/data/someone/Trash"));
    }
    // An unset, an empty and a relative XDG_DATA_HOME all lead to the default under HOME. The cast
    // gives the list one type, since a bare nullptr beside string literals has none in common with
    // them.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        SCOPED_TRACE(ignored == nullptr ? "unset" : ignored);
        const test_support::ScopedVariable data("XDG_DATA_HOME", ignored);
        EXPECT_EQ(current_places().home_trash, fs::path("/home/someone/.local/share/Trash"));
    }
}

// Whether the kernel marks the path as the root of a mount, or nothing when it cannot tell: the mount table's
// rows seen another way.
std::optional<bool> is_mount_root(const fs::path& path) {
    struct statx status {};
    // The mask says whether the attribute is supported at all; when it is not, a cleared bit would
    // mean "unknown" and not "no mount". A path that does not exist also answers nothing, and a
    // link is judged as itself.
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) != 0 ||
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) {
        return std::nullopt;
    }
    return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Without /proc (a chroot may have none) there is no mount table to read, and so no volume.
bool has_mount_table() {
    // /etc/mtab is often a link into /proc. fs::exists follows links, so without /proc such a link
    // counts as missing, as it should.
    return fs::exists("/proc/self/mounts") || fs::exists("/etc/mtab");
}

// Compares whole paths as they are written, without resolving links, so the caller has to ask with
// the spelling the mount table uses.
bool lists(const std::vector<fs::path>& tops, const fs::path& path) {
    return std::find(tops.begin(), tops.end(), path) != tops.end();
}

// "/" is a mount point on a booted system but not in a chroot into a plain folder: each of these places is a
// volume exactly when something is mounted there. Only places no other test mounts on are asked: tests running
// beside this one mount and unmount their own folders, so two readings of the whole table need not agree.
void expect_volumes_follow_the_mount_table(const std::vector<fs::path>& tops) {
    if (!has_mount_table()) {
        EXPECT_TRUE(tops.empty());
        return;
    }
    for (const char* place : {"/", "/proc", "/sys", "/dev", "/tmp", "/usr", "/home"}) {
        SCOPED_TRACE(place);
        // A place that is missing here, or about which the kernel gives no answer, is passed over
        // instead of being taken for an unmounted one.
        if (const auto mount_root = is_mount_root(place)) {
            EXPECT_EQ(lists(tops, place), *mount_root);
        }
    }
}

// Volumes that are given replace the mount table and come back as they are, even when they do not
// exist. The setting outlives the call, so std::nullopt has to restore the table before the test
// ends or later tests in the process would see these two paths.
TEST(TrashPlacesTest, VolumesComeFromTheMountTableUnlessGiven) {
    expect_volumes_follow_the_mount_table(current_places().volume_tops);

    _use_volume_tops(std::vector<fs::path>{"/nowhere/a", "/nowhere/b"});
    EXPECT_EQ(current_places().volume_tops, (std::vector<fs::path>{"/nowhere/a", "/nowhere/b"}));

    _use_volume_tops(std::nullopt);
    const std::vector<fs::path> again = current_places().volume_tops;
    EXPECT_FALSE(lists(again, "/nowhere/a"));
    expect_volumes_follow_the_mount_table(again);
}

TEST(TrashPlacesTest, AVolumeIsListedWhileItIsMounted) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "needs root to mount a tmpfs";
    }
    if (!has_mount_table()) {
        GTEST_SKIP() << "needs a mount table to list the volume: /proc is not mounted";
    }
    const TempFolder temp;
    // The mount table shows resolved paths, while the temporary folder may be reached through a
    // link. The weak form is used because the last part of the path need not exist yet.
    const fs::path stick = fs::weakly_canonical(temp / "stick");
    {
        // The inner block limits the life of the mount: it is gone at the closing brace, and the
        // reading after it must no longer list the folder. The list is therefore read anew at each
        // call.
        const test_support::TestMount mounted(stick);
        ASSERT_TRUE(mounted.mounted());
        EXPECT_TRUE(lists(current_places().volume_tops, stick));
    }
    EXPECT_FALSE(lists(current_places().volume_tops, stick));
}

// A chroot into a plain folder, as a bare Debian chroot is: "/" is no mount point there, and the mount table
// lists only what is mounted inside it, or nothing without /proc. The home trash works all the same, and a
// volume mounted inside counts only when the table shows it.
class ChrootTrashTest : public ::testing::TestWithParam<bool> {
protected:
    TempFolder temp;
    fs::path jail = temp / "jail";

    // The child's answers when its mounts could be made private; nothing where they cannot, in a chroot whose
    // root is itself no mount point.
    static constexpr int cannot_isolate = 10;

    // In a child process with mounts of its own: a tmpfs at /media/stick inside the jail, with one item in
    // this user's trash, and /proc when asked; then the chroot and the trash's answers, written to /report.
    std::optional<std::string> run_in_chroot(bool with_proc) {
        // Namespace, root folder and environment belong to the whole process, so the changes are
        // made in a child and vanish with it, leaving the test program as it was.
        const pid_t child = fork();
        if (child == 0) {
            // _exit ends the child without exit handlers and without returning into its copy of
            // the test, whose destructors would remove the temporary folder the parent still uses.
            _exit(in_chroot(with_proc));
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            throw std::runtime_error("the chroot's child did not end");
        }
        if (WEXITSTATUS(status) == cannot_isolate) {
            return std::nullopt;
        }
        if (WEXITSTATUS(status) != 0) {
            throw std::runtime_error("the chroot's child failed with " + std::to_string(WEXITSTATUS(status)));
        }
        // The child wrote this as /report, after its chroot. It lies in the jail's plain folder
        // and not on one of the child's private mounts, so the parent can read it here.
        std::ifstream report(jail / "report");
        return std::string((std::istreambuf_iterator<char>(report)), std::istreambuf_iterator<char>());
    }

private:
    int in_chroot(bool with_proc) const {
        // An exception must not leave this function, because above it is a forked copy of the test
        // program. Each failure gets an exit status of its own from 1 to 5, which the parent puts
        // into its message; cannot_isolate stays apart from them, as it leads to a skip.
        try {
            const fs::path stick = jail / "media/stick";
            fs::create_directories(stick);
            fs::create_directories(jail / "proc");
            trashed_file(jail / "home/.local/share/Trash", "home.txt", 10);
            // Private, so that no mount made here reaches the test's own namespace.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                return cannot_isolate;
            }
            if (mount("tarvelo-test", stick.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, nullptr) != 0) {
                return 1;
            }
            // Comes after the tmpfs is mounted; written earlier, the item would be hidden beneath
            // the mount.
            trashed_file(stick / (".Trash-" + std::to_string(getuid())), "stick.bin", 200);
            // The recursive bind brings in the /proc of the host. Its mount table is shown
            // relative to the reader's own root, so after the chroot just the mounts inside the
            // jail appear.
            if (with_proc && mount("/proc", (jail / "proc").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
                return 2;
            }
            // chdir follows chroot because the working folder would otherwise still lie outside
            // the new root. HOME is set and XDG_DATA_HOME removed so that the home trash is
            // /home/.local/share/Trash, where the item was put before.
            if (chroot(jail.c_str()) != 0 || chdir("/") != 0 || setenv("HOME", "/home", 1) != 0 ||
                unsetenv("XDG_DATA_HOME") != 0) {
                return 3;
            }
            // Must be read after the chroot and the change of environment, since both the home
            // trash and the list of volumes depend on them.
            const TrashPlaces places = current_places();
            const auto show = [](const Status& found) {
                return found ? "items " + std::to_string(found->first) + ", bytes " + std::to_string(found->second)
                             : std::string("failed");
            };
            // A local stream, so that it is closed and its text written when the function returns,
            // before _exit ends the process.
            std::ofstream report("/report");
            // The parts are evaluated from left to right, which makes this one run: status,
            // emptying, status again. The truth values are printed as 0 or 1.
            report << "home trash " << places.home_trash.string() << "; root listed " << lists(places.volume_tops, "/")
                   << "; stick listed " << lists(places.volume_tops, "/media/stick") << "; "
                   << show(recycle_bin_status(places)) << "; emptied " << empty_recycle_bin(places) << "; "
                   << show(recycle_bin_status(places));
            return report.good() ? 0 : 4;
        } catch (...) {
            return 5;
        }
    }
};

TEST_P(ChrootTrashTest, HomeTrashWorksAndVolumesAreThoseTheTableLists) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "needs root to make a chroot";
    }
    const bool with_proc = GetParam();
    const std::optional<std::string> answers = run_in_chroot(with_proc);
    if (!answers) {
        GTEST_SKIP() << "needs a root that is a mount point, to keep the chroot's mounts out of this namespace";
    }
    // With /proc the stick is listed and its 200 bytes join the home's 10. Without it the table is
    // missing, so the 200 bytes go unseen and the home trash still counts and empties by itself.
    // The root is a plain folder and is listed in neither case.
    EXPECT_EQ(*answers, with_proc ? "home trash /home/.local/share/Trash; root listed 0; stick listed 1; "
                                    "items 2, bytes 210; emptied 1; items 0, bytes 0"
                                  : "home trash /home/.local/share/Trash; root listed 0; stick listed 0; "
                                    "items 1, bytes 10; emptied 1; items 0, bytes 0");
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutProc, ChrootTrashTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Replaces the index in the test's name with a word; GoogleTest
                             // accepts letters, digits and underscores there.
                             return info.param ? "ProcMounted" : "NoProc";
                         });

// Root reads and deletes anything, so these cases run as an unprivileged user in a child process, in a
// home trash and a volume trash of that user.
class FreedesktopTrashPermissionTest : public FreedesktopTrashTest {
protected:
    // The trashes here are named by the other user's number, since the code under test runs with
    // that uid and looks for its own name on the volume.
    std::string other_uid = std::to_string(test_support::unprivileged_id);
    fs::path other_own_trash() const { return volume / (".Trash-" + other_uid); }

    // Skipping here keeps the test body from running at all. The base's folders have to be made
    // before a test uses them, and the temporary folder is opened to all so that the other user
    // can pass through it to the trashes.
    void SetUp() override {
        if (!test_support::can_switch_user()) {
            GTEST_SKIP() << "needs root to build trashes that another user cannot read";
        }
        FreedesktopTrashTest::SetUp();
        fs::permissions(temp.path(), fs::perms::all, fs::perm_options::replace);
    }
    // Hands a whole tree to the other user.
    static void hand_over(const fs::path& top) {
        // Links are handed over as links, and the walk does not go into folders behind links, so
        // nothing outside the tree changes its owner.
        test_support::give_to_unprivileged(top);
        if (fs::is_directory(fs::symlink_status(top))) {
            for (const auto& entry : fs::recursive_directory_iterator(top)) {
                test_support::give_to_unprivileged(entry.path());
            }
        }
    }
    // Mode 0700 shuts out the other user as long as the path belongs to root. For a path of the
    // other user's own it would shut out nobody who matters here, so the owner has to be right as
    // well.
    static void lock(const fs::path& path) { fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace); }

    // The query as the other user, in one exit status: 200 when it failed, else items * 10 + bytes.
    int status_as_other_user() {
        // An exit status holds 0 to 255, so the tests keep items and sizes tiny: two items with 3
        // bytes give 23. Larger numbers could run into the 200 that stands for a failure.
        return test_support::run_unprivileged([&] {
            const auto status = recycle_bin_status(places);
            return status ? static_cast<int>(status->first * 10 + status->second) : 200;
        });
    }
    int empty_as_other_user() {
        // The child answers 1 for an emptying that succeeded and 0 for one that failed, the
        // reverse of the usual meaning of an exit status. Its deletions are real, and the parent
        // checks them afterwards as root.
        return test_support::run_unprivileged([&] { return empty_recycle_bin(places) ? 1 : 0; });
    }
};

// The same failure is asked for at two depths: first the trash folder itself is closed, then the
// trash is open and files/ alone is closed.
TEST_F(FreedesktopTrashPermissionTest, AHomeTrashThatCannotBeReadFailsTheQueryAndTheEmptying) {
    trashed_file(home_trash, "a.bin", 1);
    lock(home_trash);  // the trash itself, root's
    EXPECT_EQ(status_as_other_user(), 200);
    EXPECT_EQ(empty_as_other_user(), 0);

    // Handing the tree over opens the trash folder again, because its mode of 0700 now lets the
    // other user in. What fails from here on is due to files/.
    hand_over(home_trash);
    give_to_root(home_trash / "files");  // now files/ alone is root's
    lock(home_trash / "files");
    EXPECT_EQ(status_as_other_user(), 200);
    EXPECT_EQ(empty_as_other_user(), 0);
    EXPECT_TRUE(fs::exists(home_trash / "files/a.bin"));
}

TEST_F(FreedesktopTrashPermissionTest, AnItemThatCannotBeReadIsCountedAndStaysWithItsInfoFile) {
    trashed_file(home_trash, "mine.bin", 3);
    write_file(home_trash / "files/locked/inside.bin", 5);
    info_for(home_trash, "locked");
    hand_over(home_trash);
    // Given back after the whole tree was handed over, since the other order would be undone by
    // it. The folder that holds the locked item stays the other user's, so mine.bin can still be
    // removed.
    give_to_root(home_trash / "files/locked");
    give_to_root(home_trash / "files/locked/inside.bin");
    lock(home_trash / "files/locked");

    // Both entries can be seen in files/, so both count. The 5 bytes inside the locked folder stay
    // unknown; had they been added, the result would be 28. The query does not fail for them.
    EXPECT_EQ(status_as_other_user(), 2 * 10 + 3);  // the locked folder's insides add nothing
    EXPECT_EQ(empty_as_other_user(), 0);
    EXPECT_FALSE(fs::exists(home_trash / "files/mine.bin"));
    EXPECT_FALSE(fs::exists(home_trash / "info/mine.bin.trashinfo"));
    EXPECT_TRUE(fs::exists(home_trash / "files/locked/inside.bin"));
    EXPECT_TRUE(fs::exists(home_trash / "info/locked.trashinfo"));
}

// An info file that cannot be removed (its folder another user's, as an immutable file would be) fails every
// emptying, not only the one that removed its item.
TEST_F(FreedesktopTrashPermissionTest, AnOldInfoFileThatCannotGoFailsEveryEmptying) {
    trashed_file(home_trash, "a.bin", 1);
    // The record is aged so that the second emptying takes it for a leftover and tries to remove
    // it. A fresh one without its item would be left alone and would not fail anything.
    test_support::set_modified(home_trash / "info/a.bin.trashinfo",
                               std::chrono::system_clock::now() - std::chrono::hours{1});
    hand_over(home_trash);
    give_to_root(home_trash / "info");
    // Others may list the folder and look at its records but not write to it, and deleting an
    // entry needs write permission on its folder. The record is thus seen and cannot go.
    fs::permissions(home_trash / "info", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);

    EXPECT_EQ(empty_as_other_user(), 0);
    EXPECT_FALSE(fs::exists(home_trash / "files/a.bin"));
    // By now files/ is empty and no item is left to remove, so this failure comes from the old
    // record alone.
    EXPECT_EQ(empty_as_other_user(), 0);
    EXPECT_TRUE(fs::exists(home_trash / "info/a.bin.trashinfo"));
}

// With files/ already empty, the records left in an info folder that cannot be opened still fail the emptying.
TEST_F(FreedesktopTrashPermissionTest, AnInfoFolderThatCannotBeOpenedFailsTheEmptyingOfAnEmptyTrash) {
    info_for(home_trash, "left-by-a-kill");
    test_support::set_modified(home_trash / "info/left-by-a-kill.trashinfo",
                               std::chrono::system_clock::now() - std::chrono::hours{1});
    fs::create_directories(home_trash / "files");
    hand_over(home_trash);
    give_to_root(home_trash / "info");
    // Closes the folder even to listing, unlike the test before, where the records could be seen.
    // Whether leftovers exist cannot be found out, and that counts as a failure too.
    lock(home_trash / "info");

    EXPECT_EQ(empty_as_other_user(), 0);
    EXPECT_TRUE(fs::exists(home_trash / "info/left-by-a-kill.trashinfo"));
}

TEST_F(FreedesktopTrashPermissionTest, AVolumeTrashThatCannotBeListedIsPassedOver) {
    trashed_file(home_trash, "mine.bin", 4);
    hand_over(home_trash);
    trashed_file(other_own_trash(), "unlisted.bin", 6);
    // Hands over the top of the trash alone, so it passes the check of its owner. files/ remains
    // root's and is closed, so the obstacle met is the listing and not a refusal of the trash.
    test_support::give_to_unprivileged(other_own_trash());
    lock(other_own_trash() / "files");  // root's

    // One item of 4 bytes, both from the home trash: 14. A volume trash that cannot be listed
    // neither fails the query nor the emptying, whereas the same state in the home trash fails
    // both.
    EXPECT_EQ(status_as_other_user(), 1 * 10 + 4);
    EXPECT_EQ(empty_as_other_user(), 1);
    EXPECT_FALSE(fs::exists(home_trash / "files/mine.bin"));
    EXPECT_TRUE(fs::exists(other_own_trash() / "files/unlisted.bin"));
}

}  // namespace
}  // namespace tarvelo::trash
