// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/output_file.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif

#include "app/utils/file_tree.h"
#include "support/temp_folder.h"

namespace tarvelo::output_file {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::sorted_names;
using test_support::TempFolder;
using test_support::write_file;

// Checks that an output file takes its target's name only at commit, and that remove_leftovers
// deletes stale temporary files and nothing else. The write tests go through PendingFile::create
// and write, then either commit, drop the object or kill the process, and look at the folder
// afterwards for the bytes and for stray names. The leftover tests set modification times in the
// past before they call remove_leftovers, because age counts as well as name and type. Each test
// works in a TempFolder of its own, so one test's files cannot change another's listing.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Asks the parent folder for the status of the last path component; a folder that does not open
// and a name without a status both give nullopt, so callers check for a value before they compare.
std::optional<file_tree::FileIdentity> identity_at(const fs::path& path) {
    const auto folder = file_tree::Folder::open(path.parent_path()).folder;
    const auto status = folder ? folder->status(path.filename().native()) : std::nullopt;
    return status ? std::optional(status->identity) : std::nullopt;
}

TEST(OutputFileTest, CommitReplacesTheTargetAndAnswersTheIdentityOfWhatIsThere) {
    const TempFolder temp;
    const fs::path target = temp / "photo.webp";
    write_file(target, 3);
    // Taken before the commit: afterwards the name leads to the new file and the old identity can
    // no longer be read.
    const auto before = identity_at(target);
    ASSERT_TRUE(before);

    auto pending = PendingFile::create(target);
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->write("RIFF", 4));
    EXPECT_EQ(contents(target).size(), 3U);  // untouched until the commit
    const auto committed = pending->commit();
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed, identity_at(target));
    // Rewriting the old file in place would keep its identity; a different one shows that another
    // file took over the name.
    EXPECT_NE(committed, before);
    EXPECT_EQ(contents(target), "RIFF");
    EXPECT_EQ(sorted_names(temp.path()), std::vector<fs::path>{"photo.webp"});
}

TEST(OutputFileTest, DroppedFileLeavesTheTargetAsItWasAndNothingBeside) {
    const TempFolder temp;
    const fs::path target = temp / "photo.webp";
    write_file(target, 3);
    {
        // The inner block ends the object's life without a commit, so its destructor has run
        // before the folder is inspected.
        auto pending = PendingFile::create(target);
        ASSERT_TRUE(pending);
        ASSERT_TRUE(pending->write("RIFF", 4));
    }
    EXPECT_EQ(contents(target).size(), 3U);
    EXPECT_EQ(sorted_names(temp.path()), std::vector<fs::path>{"photo.webp"});
    EXPECT_FALSE(PendingFile::create(temp / "missing-folder/photo.webp"));
}

// The temporary file's name does not grow with the target's, so a target whose name takes nearly all that a
// name may hold is still written.
TEST(OutputFileTest, TargetWithTheLongestNameIsWritten) {
    const TempFolder temp;
    // 250 letters plus the five of ".webp" make 255, the longest name that common file systems
    // accept.
    const fs::path target = temp / (std::string(250, 'n') + ".webp");
    auto pending = PendingFile::create(target);
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->write("RIFF", 4));
    EXPECT_TRUE(pending->commit());
    EXPECT_EQ(contents(target), "RIFF");
}

#ifndef _WIN32
// A process killed while it writes leaves nothing of its file behind: on a file system that makes unnamed
// files, the file has no name until its commit.
TEST(OutputFileTest, AProcessKilledMidWriteLeavesNoFileBehind) {
    const TempFolder temp;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto pending = PendingFile::create(temp / "photo.webp");
        if (pending && pending->write("RIFF", 4)) {
            // SIGKILL cannot be caught, so no destructor in the child gets a chance to tidy up.
            raise(SIGKILL);
        }
        // Reached only when create or write failed. _exit keeps the child from returning into the
        // test runner and from destroying its copy of temp, whose folder the parent still uses.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that left through _exit was not signalled; without this check its empty folder would
    // pass for a successful clean-up.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not create its file";
    EXPECT_TRUE(sorted_names(temp.path()).empty());
}
#endif

struct LeftoverCase {
    const char* name;
    bool is_old;
    bool goes;
};

// GoogleTest finds this by argument lookup and uses it to describe the parameter of a failing
// case.
void PrintTo(const LeftoverCase& c, std::ostream* out) {
    *out << c.name << (c.is_old ? " (old)" : " (new)");
}

class LeftoverTest : public ::testing::TestWithParam<LeftoverCase> {};

// Only this program's own temporary files go, and only once nobody has written to them for an hour.
TEST_P(LeftoverTest, OnlyOldFilesWithTheProgramsOwnNameGo) {
    const LeftoverCase& c = GetParam();
    const TempFolder temp;
    const fs::path path = temp / c.name;
    write_file(path, 10);
    // One minute on either side of the hour: close enough to pin the limit, with slack for the
    // time the test itself takes.
    test_support::set_modified(path, std::chrono::system_clock::now() - (c.is_old ? 61min : 59min));
    remove_leftovers(temp.path());
    EXPECT_EQ(!fs::exists(path), c.goes);
}

// The first two rows share a name and differ only in age. Every other row is old, so only its name
// can save it: the part between prefix and extension must have twelve characters, as in
// abcdefgh0123.
const LeftoverCase leftover_cases[] = {
    {".tarvelo-abcdefgh0123.tmp", true, true},       {".tarvelo-abcdefgh0123.tmp", false, false},
    {".tarvelo-abcdefgh012.tmp", true, false},    // one letter short
    {".tarvelo-abcdefgh01234.tmp", true, false},  // one letter more
    {".tarvelo-ABCDEFGH0123.tmp", true, false},   // capitals are never in its names
    {".tarvelo-abcdefgh-123.tmp", true, false},      {"tarvelo-abcdefgh0123.tmp", true, false},
    {".tarvelo-abcdefgh0123.tmp.webp", true, false}, {"foto.tmp", true, false},
};
INSTANTIATE_TEST_SUITE_P(Names, LeftoverTest, ::testing::ValuesIn(leftover_cases));

TEST(OutputFileTest, LeftoverNamesThatAreNoFilesStay) {
    const TempFolder temp;
    const auto old = std::chrono::system_clock::now() - 2h;
    // The name fits the pattern and the age is past the hour, so only being a folder keeps it.
    fs::create_directory(temp / ".tarvelo-abcdefgh0123.tmp");
    test_support::set_modified(temp / ".tarvelo-abcdefgh0123.tmp", old);
    if (test_support::can_make_symlinks()) {
        write_file(temp / "kept.webp", 4);
        // The link's target is aged too, so a check that followed the link would not find a fresh
        // file and spare it for that reason.
        test_support::set_modified(temp / "kept.webp", old);
        fs::create_symlink("kept.webp", temp / ".tarvelo-link00000000.tmp");
        test_support::set_modified(temp / ".tarvelo-link00000000.tmp", old, true);
    }
    remove_leftovers(temp.path());
    // A folder that does not exist must be tolerated: an exception here would fail the test.
    remove_leftovers(temp / "missing");
    EXPECT_TRUE(fs::is_directory(temp / ".tarvelo-abcdefgh0123.tmp"));
    if (test_support::can_make_symlinks()) {
        EXPECT_TRUE(fs::is_symlink(temp / ".tarvelo-link00000000.tmp"));
        EXPECT_TRUE(fs::exists(temp / "kept.webp"));
    }
}

}  // namespace
}  // namespace tarvelo::output_file
