// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/file_tree.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#ifndef _WIN32
#include "support/test_mount.h"
#endif

namespace tarvelo::file_tree {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_file;

// Checks walking and removing folder trees on real folders made in a temporary one. The tests
// collect what the visitor is handed and compare it with the full expected set, so a missed entry
// fails as surely as an extra one. The POSIX part adds a chain of folders far deeper than the
// descriptor limit, and mounts placed inside the walked tree. There the order of declarations
// matters: mounts and limits come after the temporary folder, so they are undone before it is
// removed.
TEST(FileTreeTest, WalkMeetsEveryEntryBelowTheTopWithItsFolderPath) {
    const TempFolder temp;
    const fs::path top = temp / "top";
    write_file(top / "a.png");
    write_file(top / "sub/b.PNG");
    write_file(top / "sub/deeper/c.txt");
    fs::create_directories(top / "empty");

    std::set<fs::path> met;
    std::set<fs::path> files;
    const WalkEnd end = walk(top, {.read_file_status = true}, [&](const WalkEntry& entry) {
        // The two parts are joined without a separator, so the folder text has to end with its
        // own.
        const fs::path whole = Name(entry.folder) + Name(entry.name);
        met.insert(whole.lexically_normal());
        // A file counts only when its status came along, so a status left null shows up as a path
        // missing from `files`.
        if (entry.kind == EntryKind::file && entry.status != nullptr) {
            files.insert(whole.lexically_normal());
        }
        return true;
    });
    EXPECT_EQ(end, WalkEnd::finished);
    const auto normal = [&top](const char* below) { return (top / below).lexically_normal(); };
    EXPECT_EQ(met, (std::set<fs::path>{normal("a.png"), normal("sub"), normal("sub/b.PNG"), normal("sub/deeper"),
                                       normal("sub/deeper/c.txt"), normal("empty")}));
    EXPECT_EQ(files, (std::set<fs::path>{normal("a.png"), normal("sub/b.PNG"), normal("sub/deeper/c.txt")}));
    // A top that does not exist is a failure, not a finished walk that met nothing.
    EXPECT_EQ(walk(temp / "missing", {}, [](const WalkEntry&) { return true; }), WalkEnd::failed);
}

TEST(FileTreeTest, RemovalKeepsWhatTheRuleKeepsAndEveryFolderThatIsNotEmpty) {
    const TempFolder temp;
    write_file(temp / "tree/go.bin", 0);
    write_file(temp / "tree/sub/kept.bin", 1);
    write_file(temp / "tree/sub/go.bin", 0);
    write_file(temp / "tree/other/go.bin", 0);
    const auto folder = Folder::open(temp.path());
    ASSERT_TRUE(folder);

    // Only kept.bin has a size other than 0, so it stays and holds `sub` and `tree` in place,
    // while `other` is emptied and goes too. The false result tells that something was left.
    EXPECT_FALSE(
        folder->remove_tree(Name(fs::path("tree").native()), [](const EntryStatus& entry) { return entry.size == 0; }));
    EXPECT_TRUE(fs::exists(temp / "tree/sub/kept.bin"));
    EXPECT_FALSE(fs::exists(temp / "tree/sub/go.bin"));
    EXPECT_FALSE(fs::exists(temp / "tree/go.bin"));
    EXPECT_FALSE(fs::exists(temp / "tree/other"));

    EXPECT_TRUE(folder->remove_tree(Name(fs::path("tree").native())));
    EXPECT_FALSE(fs::exists(temp / "tree"));
    EXPECT_TRUE(folder->remove_tree(Name(fs::path("tree").native())));  // gone already
}

#ifndef _WIN32
constexpr std::size_t deep = 100'000;

// Builds a chain of `levels` folders named "d" below `top`, with a file "deep.png" at its bottom. Each step is
// made relative to the folder above it: the whole path is far longer than any path the system takes.
bool build_chain(const fs::path& top, std::size_t levels) {
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each folder is closed as soon as the next one is open, so at most two descriptors are held
    // at a time. A failed mkdirat or openat makes `folder` -1, which ends the loop.
    for (std::size_t level = 0; folder >= 0 && level < levels; ++level) {
        const int next = mkdirat(folder, "d", 0755) == 0 ? openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        close(folder);
        folder = next;
    }
    if (folder < 0) {
        return false;
    }
    const int file = openat(folder, "deep.png", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    close(folder);
    return file >= 0 && close(file) == 0;
}

// Lowers the limit on open descriptors for one test, far below the depth of the tree.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t most) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        // Only the soft limit changes: the hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        lowered.rlim_cur = most;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

TEST(FileTreeTest, TreeAHundredThousandLevelsDeepIsWalkedAndRemovedWithFewDescriptors) {
    const TempFolder temp;
    // On a tmpfs where possible: the disk's journal makes a hundred thousand removals slow, not the walk.
    std::optional<test_support::TestMount> memory;
    if (test_support::can_mount()) {
        // Being declared after `temp`, the mount is detached before the temporary folder is
        // removed.
        memory.emplace(temp / "memory");
        ASSERT_TRUE(memory->mounted());
    }
    const fs::path where = memory ? temp / "memory" : temp.path();
    ASSERT_TRUE(build_chain(where, deep));
    const auto top = Folder::open(where);
    ASSERT_TRUE(top);
    // A walk that kept one descriptor for each of the 100'000 levels would run out after about
    // 256.
    const DescriptorLimit limit(256);

    std::size_t folders = 0;
    std::size_t files = 0;
    std::size_t deepest = 0;
    const WalkEnd end = top->walk("d", {.read_file_status = true}, [&](const WalkEntry& entry) {
        (entry.kind == EntryKind::folder ? folders : files) += 1;
        deepest = std::max(deepest, entry.depth);
        return true;
    });
    EXPECT_EQ(end, WalkEnd::finished);
    // The walk starts in the first "d" and does not report it, which leaves 99'999 of the 100'000
    // folders.
    EXPECT_EQ(folders, deep - 1);
    EXPECT_EQ(files, 1U);
    // Entries directly in the starting folder have depth 0, so the second "d" is at 0, the last at
    // 99'998, and deep.png inside that one at 99'999.
    EXPECT_EQ(deepest, deep - 1);

    EXPECT_TRUE(top->remove_tree("d"));
    EXPECT_FALSE(fs::exists(where / "d"));
}

// Every path that a walk below `top` meets, relative to `top`.
std::set<std::string> walked(const fs::path& top, OtherFileSystems other_file_systems) {
    std::set<std::string> met;
    const WalkEnd end = walk(top, {.unreadable = Unreadable::pass_over, .other_file_systems = other_file_systems},
                             [&](const WalkEntry& entry) {
                                 const fs::path whole = Name(entry.folder) + Name(entry.name);
                                 met.insert(whole.lexically_relative(top).string());
                                 return true;
                             });
    // Checked here so that a walk that ended early is reported as such, beside the set that comes
    // out too small.
    EXPECT_EQ(end, WalkEnd::finished);
    return met;
}

TEST(FileTreeTest, WalkEntersOtherFileSystemsOnlyWhenItsRulesSaySoAndNeverALink) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "needs root to mount a tmpfs and bind a folder below the walked one";
    }
    const TempFolder temp;
    const fs::path top = temp / "top";
    write_file(top / "a.png");
    write_file(temp / "elsewhere/bound.png");
    write_file(temp / "outside/far.png");
    // A mount this deep is left through ".." once its parent has given up its descriptor.
    constexpr std::size_t beyond_open_levels = 70;
    fs::path deep_folder = top;
    for (std::size_t level = 0; level < beyond_open_levels; ++level) {
        deep_folder /= "d";
    }
    write_file(deep_folder / "beside.png");
    // The mounts are detached in reverse order, before `temp` removes the tree that holds their
    // mount points.
    const test_support::TestMount stick(top / "stick");
    // A bind from the same file system keeps its device number, so a comparison of device numbers
    // alone would take it for an ordinary folder. The expected set for passing over still leaves
    // bound/bound.png out.
    const test_support::TestMount bound(temp / "elsewhere", top / "bound");
    const test_support::TestMount deep_stick(deep_folder / "stick");
    ASSERT_TRUE(stick.mounted() && bound.mounted() && deep_stick.mounted());
    // Written only after mounting, so that the files land on the tmpfs; made earlier, they would
    // be hidden beneath it.
    write_file(top / "stick/b.png");
    write_file(top / "stick/fotos/c.png");
    fs::create_directory_symlink(temp / "outside", top / "stick/link");
    write_file(deep_folder / "stick/deep.png");

    // The mount points themselves are met under both rules; what differs is whether their contents
    // are.
    std::set<std::string> kept_to_one{"a.png", "stick", "bound",
                                      (deep_folder / "beside.png").lexically_relative(top).string()};
    // Adds the 70 nested folders "d", "d/d" and so on, from the deepest upwards, and stops before
    // `top`, which a walk does not report.
    for (fs::path folder = deep_folder; folder != top; folder = folder.parent_path()) {
        kept_to_one.insert(folder.lexically_relative(top).string());
    }
    kept_to_one.insert((deep_folder / "stick").lexically_relative(top).string());
    std::set<std::string> entering = kept_to_one;
    entering.insert({"stick/b.png", "stick/fotos", "stick/fotos/c.png", "stick/link", "bound/bound.png",
                     (deep_folder / "stick/deep.png").lexically_relative(top).string()});

    EXPECT_EQ(walked(top, OtherFileSystems::pass_over), kept_to_one);
    EXPECT_EQ(walked(top, OtherFileSystems::enter), entering);  // the link is met, never entered

    // A walk that starts at a mount below an open folder.
    const auto folder = Folder::open(top);
    ASSERT_TRUE(folder);
    std::set<std::string> in_stick;
    const auto visit = [&](const WalkEntry& entry) {
        in_stick.insert(Name(entry.folder) + Name(entry.name));
        return true;
    };
    // With the default rules a start on another file system is refused as a failure, so the caller
    // can tell it from an empty folder.
    EXPECT_EQ(folder->walk("stick", {}, visit), WalkEnd::failed);
    EXPECT_TRUE(in_stick.empty());
    EXPECT_EQ(folder->walk("stick", {.other_file_systems = OtherFileSystems::enter}, visit), WalkEnd::finished);
    // These paths are relative to the folder where the walk began, so they carry no "stick/" in
    // front, and the folder text of a direct entry such as b.png is empty.
    EXPECT_EQ(in_stick, (std::set<std::string>{"b.png", "fotos", "fotos/c.png", "link"}));
}

#endif

}  // namespace
}  // namespace tarvelo::file_tree
