// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_tree.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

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
        const fs::path whole = Name(entry.folder) + Name(entry.name);
        met.insert(whole.lexically_normal());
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
    EXPECT_EQ(walk(temp / "missing", {}, [](const WalkEntry&) { return true; }), WalkEnd::failed);
}

TEST(FileTreeTest, OpeningTellsAMissingFolderFromOneThatIsRefusedOrNoFolder) {
    const TempFolder temp;
    write_file(temp / "file.bin", 1);
    fs::create_directories(temp / "sub");
    const auto folder = Folder::open(temp.path());
    ASSERT_EQ(folder.outcome, OpenOutcome::opened);
    EXPECT_EQ(folder.folder->open_folder(Name(fs::path("sub").native())).outcome, OpenOutcome::opened);
    EXPECT_EQ(folder.folder->open_folder(Name(fs::path("missing").native())).outcome, OpenOutcome::missing);
    EXPECT_EQ(folder.folder->open_folder(Name(fs::path("file.bin").native())).outcome, OpenOutcome::not_folder);
    EXPECT_EQ(Folder::open(temp / "missing").outcome, OpenOutcome::missing);
    EXPECT_EQ(Folder::open(temp / "file.bin").outcome, OpenOutcome::refused);
    if (test_support::can_make_symlinks()) {
        fs::create_directory_symlink("sub", temp / "link");
        EXPECT_EQ(folder.folder->open_folder(Name(fs::path("link").native())).outcome, OpenOutcome::not_folder);
    }
}

TEST(FileTreeTest, ReadFileReadsARegularFileWholeAndNothingElse) {
    const TempFolder temp;
    test_support::write_file(temp / "photo.jpg", 70'000);
    fs::create_directories(temp / "folder.jpg");
    const auto folder = Folder::open(temp.path()).folder;
    ASSERT_TRUE(folder);
    const Name photo(fs::path("photo.jpg").native());

    const auto contents = folder->read_file(photo, 70'000);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->bytes.size(), 70'000U);
    EXPECT_EQ(contents->status.kind, EntryKind::file);
    EXPECT_EQ(contents->status.size, 70'000U);
    EXPECT_EQ(contents->status.identity, folder->status(photo)->identity);
    EXPECT_FALSE(folder->read_file(photo, 69'999)) << "larger than asked for";
    EXPECT_FALSE(folder->read_file(Name(fs::path("folder.jpg").native()), 1 << 20));
    EXPECT_FALSE(folder->read_file(Name(fs::path("missing.jpg").native()), 1 << 20));
    if (test_support::can_make_symlinks()) {
        fs::create_symlink("photo.jpg", temp / "link.jpg");
        EXPECT_FALSE(folder->read_file(Name(fs::path("link.jpg").native()), 1 << 20)) << "never through a link";
    }
#ifndef _WIN32
    // A FIFO with no writer would hold a blocking open or read for ever.
    ASSERT_EQ(mkfifo((temp / "fifo.jpg").c_str(), 0600), 0);
    EXPECT_FALSE(folder->read_file("fifo.jpg", 1 << 20));
#endif
}

#ifndef _WIN32
// A file read in parts is the file that its status describes only when it is still as opened after the last part:
// nothing past its size, the same identity, size and times. A file renamed over meanwhile loses its name, which
// changes its change time too. (Windows opens it shared with no writer.)
TEST(FileTreeTest, AFileReadInPartsIsKnownStillAsOpenedOrNot) {
    struct Change {
        const char* label;
        void (*apply)(const fs::path& path);
        bool still_as_opened;
    };
    const Change changes[] = {
        {"nothing", [](const fs::path&) {}, true},
        {"saved again in place, same size and time",
         [](const fs::path& path) {
             const auto time = fs::last_write_time(path);
             std::FILE* file = std::fopen(path.string().c_str(), "r+b");
             ASSERT_NE(file, nullptr);
             std::fputc('x', file);
             std::fclose(file);
             fs::last_write_time(path, time);
         },
         false},
        {"grown", [](const fs::path& path) { fs::resize_file(path, 5000); }, false},
        {"cut", [](const fs::path& path) { fs::resize_file(path, 10); }, false},
        {"renamed over",
         [](const fs::path& path) {
             write_file(fs::path(path).concat(".new"), 4000);
             fs::rename(fs::path(path).concat(".new"), path);
         },
         false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        const TempFolder temp;
        write_file(temp / "anim.gif", 4000);
        const auto folder = Folder::open(temp.path()).folder;
        ASSERT_TRUE(folder);
        EXPECT_FALSE(folder->open_file("anim.gif", 3999)) << "larger than asked for";
        const auto opened = folder->open_file("anim.gif", 4000);
        ASSERT_TRUE(opened);
        std::string part(100, '\0');
        ASSERT_TRUE(opened->read_at(3900, part.data(), part.size()));
        change.apply(temp / "anim.gif");
        ASSERT_TRUE(opened->read_at(0, part.data(), 10));
        const auto status = opened->still_as_opened();
        EXPECT_EQ(status.has_value(), change.still_as_opened);
        if (status) {
            EXPECT_EQ(status->identity, opened->status().identity);
        }
    }
    // A read that failed (here past the end) leaves the file not known as read, whatever its reader made of it.
    const TempFolder temp;
    write_file(temp / "anim.gif", 4000);
    const auto opened = Folder::open(temp.path()).folder->open_file("anim.gif", 4000);
    ASSERT_TRUE(opened);
    std::string part(100, '\0');
    EXPECT_FALSE(opened->read_at(3950, part.data(), part.size()));
    ASSERT_TRUE(opened->read_at(0, part.data(), part.size()));
    EXPECT_FALSE(opened->still_as_opened());
}
#endif

// What a read answers tells the file from any later state of its name: the removal rule then keeps a file
// saved again (even to the same size and time), replaced, or touched since.
TEST(FileTreeTest, AFileChangedSinceItWasReadIsToldApartAndKept) {
    struct Change {
        const char* label;
        void (*apply)(const fs::path& path);
    };
    const Change changes[] = {
        {"nothing", [](const fs::path&) {}},
        {"saved again in place, same size and time",
         [](const fs::path& path) {
             const auto time = fs::last_write_time(path);
             std::FILE* file = std::fopen(path.string().c_str(), "r+b");
             ASSERT_NE(file, nullptr);
             std::fputc('x', file);
             std::fclose(file);
             fs::last_write_time(path, time);
         }},
        {"saved aside and renamed over",
         [](const fs::path& path) {
             write_file(fs::path(path).concat(".new"), 100);
             fs::rename(fs::path(path).concat(".new"), path);
         }},
        {"grown", [](const fs::path& path) { fs::resize_file(path, 101); }},
        {"touched",
         [](const fs::path& path) { fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours{1}); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        const TempFolder temp;
        write_file(temp / "a.png", 100);
        const auto folder = Folder::open(temp.path()).folder;
        ASSERT_TRUE(folder);
        const Name name(fs::path("a.png").native());
        const auto read = folder->read_file(name, 100);
        ASSERT_TRUE(read);
        // File times tick coarsely: the change must come at a later tick than the read, as any real edit does.
        const Name probe(fs::path("probe").native());
        do {
            write_file(temp / "probe", 0);
        } while (folder->status(probe)->changed <= read->status.changed);
        change.apply(temp / "a.png");
        const RemoveOutcome removal = folder->remove_file(name, [&](const EntryStatus& now) {
            return now.kind == EntryKind::file && now.identity == read->status.identity &&
                   now.size == read->status.size && now.modified == read->status.modified &&
                   now.changed == read->status.changed;
        });
        const bool unchanged = std::string_view(change.label) == "nothing";
        EXPECT_EQ(removal, unchanged ? RemoveOutcome::removed : RemoveOutcome::kept);
        EXPECT_EQ(fs::exists(temp / "a.png"), !unchanged);
    }
}

TEST(FileTreeTest, RemovalKeepsWhatTheRuleKeepsAndEveryFolderThatIsNotEmpty) {
    const TempFolder temp;
    write_file(temp / "tree/go.bin", 0);
    write_file(temp / "tree/sub/kept.bin", 1);
    write_file(temp / "tree/sub/go.bin", 0);
    write_file(temp / "tree/other/go.bin", 0);
    const auto folder = Folder::open(temp.path()).folder;
    ASSERT_TRUE(folder);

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
        memory.emplace(temp / "memory");
        ASSERT_TRUE(memory->mounted());
    }
    const fs::path where = memory ? temp / "memory" : temp.path();
    ASSERT_TRUE(build_chain(where, deep));
    const auto top = Folder::open(where).folder;
    ASSERT_TRUE(top);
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
    EXPECT_EQ(folders, deep - 1);
    EXPECT_EQ(files, 1U);
    EXPECT_EQ(deepest, deep - 1);

    EXPECT_TRUE(top->remove_tree("d"));
    EXPECT_FALSE(fs::exists(where / "d"));
}

// Beyond the levels that keep their streams open, a folder gives its stream up with entries still to come: the
// rest of its listing, read before, is still walked and removed, each entry once.
TEST(FileTreeTest, FoldersBeyondTheOpenLevelsKeepTheRestOfTheirListing) {
    const TempFolder temp;
    constexpr std::size_t levels = 80;
    constexpr int files_each = 5;
    fs::path folder = temp / "top";
    for (std::size_t level = 0; level < levels; ++level) {
        for (int i = 0; i < files_each; ++i) {
            write_file(folder / ("f" + std::to_string(i)));
        }
        folder /= "d";
    }
    fs::create_directories(folder);
    std::set<std::string> met;
    std::size_t visits = 0;
    const WalkEnd end = walk(temp / "top", {}, [&](const WalkEntry& entry) {
        met.insert(Name(entry.folder) + Name(entry.name));
        ++visits;
        return true;
    });
    EXPECT_EQ(end, WalkEnd::finished);
    EXPECT_EQ(visits, levels * (files_each + 1));
    EXPECT_EQ(met.size(), visits);

    const auto parent = Folder::open(temp.path()).folder;
    ASSERT_TRUE(parent);
    EXPECT_TRUE(parent->remove_tree("top"));
    EXPECT_FALSE(fs::exists(temp / "top"));
}
#endif

// The listing handed over one name at a time: each entry once, whatever is deleted behind it, and no more once
// the visitor stops it.
TEST(FileTreeTest, ListingHandsOverEachNameOnceAndStopsWhenAsked) {
    const TempFolder temp;
    constexpr int count = 2000;  // more than one batch of the system's listing
    for (int i = 0; i < count; ++i) {
        write_file(temp / "lista" / ("entrada-de-nombre-largo-" + std::to_string(i)));
    }
    const auto folder = Folder::open(temp / "lista").folder;
    ASSERT_TRUE(folder);
    std::set<Name> seen;
    std::size_t visits = 0;
    EXPECT_EQ(folder->list([&](const Name& name) {
        seen.insert(name);
        ++visits;
        return folder->remove_file(name) == RemoveOutcome::removed;
    }),
              WalkEnd::finished);
    EXPECT_EQ(visits, static_cast<std::size_t>(count));
    EXPECT_EQ(seen.size(), visits);
    EXPECT_TRUE(fs::is_empty(temp / "lista"));

    write_file(temp / "lista" / "a");
    write_file(temp / "lista" / "b");
    visits = 0;
    EXPECT_EQ(folder->list([&](const Name&) { return ++visits < 1; }), WalkEnd::stopped);
    EXPECT_EQ(visits, 1U);
}

#ifndef _WIN32
// Every path that a walk below `top` meets, relative to `top`.
std::set<std::string> walked(const fs::path& top, OtherFileSystems other_file_systems) {
    std::set<std::string> met;
    const WalkEnd end = walk(top, {.unreadable = Unreadable::pass_over, .other_file_systems = other_file_systems},
                             [&](const WalkEntry& entry) {
                                 const fs::path whole = Name(entry.folder) + Name(entry.name);
                                 met.insert(whole.lexically_relative(top).string());
                                 return true;
                             });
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
    const test_support::TestMount stick(top / "stick");
    const test_support::TestMount bound(temp / "elsewhere", top / "bound");
    const test_support::TestMount deep_stick(deep_folder / "stick");
    ASSERT_TRUE(stick.mounted() && bound.mounted() && deep_stick.mounted());
    write_file(top / "stick/b.png");
    write_file(top / "stick/fotos/c.png");
    fs::create_directory_symlink(temp / "outside", top / "stick/link");
    write_file(deep_folder / "stick/deep.png");

    std::set<std::string> kept_to_one{"a.png", "stick", "bound",
                                      (deep_folder / "beside.png").lexically_relative(top).string()};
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
    const auto folder = Folder::open(top).folder;
    ASSERT_TRUE(folder);
    std::set<std::string> in_stick;
    const auto visit = [&](const WalkEntry& entry) {
        in_stick.insert(Name(entry.folder) + Name(entry.name));
        return true;
    };
    EXPECT_EQ(folder->walk("stick", {}, visit), WalkEnd::failed);
    EXPECT_TRUE(in_stick.empty());
    EXPECT_EQ(folder->walk("stick", {.other_file_systems = OtherFileSystems::enter}, visit), WalkEnd::finished);
    EXPECT_EQ(in_stick, (std::set<std::string>{"b.png", "fotos", "fotos/c.png", "link"}));
}

#endif

}  // namespace
}  // namespace tarvelo::file_tree

namespace tarvelo::file_tree {
namespace {

// A file system that answers one ID of zero for every file tells no two files apart: nothing may be deleted as
// the file that was read, and nothing may be written as if it were another file.
TEST(FileIdentityTest, AnIdOfZeroIsNeverKnownToBeAFileButMayBeAny) {
    const FileIdentity a{7, 42, 0};
    const FileIdentity b{7, 43, 0};
    const FileIdentity wide{7, 0, 1};
    const FileIdentity zero{7, 0, 0};
    const struct {
        const char* name;
        FileIdentity first, second;
        bool same, may_be;
    } cases[] = {
        {"one file", a, a, true, true},           {"two files", a, b, false, false},
        {"a 128-bit ID", wide, wide, true, true}, {"zero and a file", zero, a, false, true},
        {"zero twice", zero, zero, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_same_file(c.first, c.second), c.same);
        EXPECT_EQ(may_be_same_file(c.first, c.second), c.may_be);
        EXPECT_EQ(may_be_same_file(c.second, c.first), c.may_be);
    }
}

}  // namespace
}  // namespace tarvelo::file_tree
