// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/output_file.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif

#include "app/utils/fs/file_tree.h"
#include "support/temp_folder.h"

namespace tarvelo::output_file {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::sorted_names;
using test_support::TempFolder;
using test_support::write_file;

// Exercises a file written through PendingFile, which reaches its target only on commit, and
// remove_leftovers, which clears abandoned temporary files from a folder. The tests create a
// pending file, write to it, then commit, drop or kill it, and judge the result from the folder's
// names and the files' bytes, identities and attributes. The attribute tests first read a source
// file and hand its attributes over with carry before the commit. The leftover tests set file ages
// by hand instead of waiting.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

#ifndef _WIN32
// umask answers the old mask only when given a new one, so the mask is zero for a moment and then
// put back. A file created by another thread in between would get unmasked permissions.
mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}
#endif

// Empty when the folder does not open or the name has no status. Two empty answers compare equal,
// so a test must assert one side before it compares.
std::optional<file_tree::FileIdentity> identity_at(const fs::path& path) {
    const auto folder = file_tree::Folder::open(path.parent_path()).folder;
    const auto status = folder ? folder->status(path.filename().native()) : std::nullopt;
    return status ? std::optional(status->identity) : std::nullopt;
}

TEST(OutputFileTest, CommitReplacesTheTargetAndAnswersTheIdentityOfWhatIsThere) {
    const TempFolder temp;
    const fs::path target = temp / "photo.webp";
    write_file(target, 3);
    const auto before = identity_at(target);
    ASSERT_TRUE(before);

    auto pending = PendingFile::create(target);
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->write("RIFF", 4));
    EXPECT_EQ(contents(target).size(), 3U);  // untouched until the commit
    const auto committed = pending->commit();
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed, identity_at(target));
    // The commit puts a different file under the name instead of rewriting the old one in place.
    // The check on before matters here: an empty value would differ from any identity and prove
    // nothing.
    EXPECT_NE(committed, before);
    EXPECT_EQ(contents(target), "RIFF");
    EXPECT_EQ(sorted_names(temp.path()), std::vector<fs::path>{"photo.webp"});
}

TEST(OutputFileTest, DroppedFileLeavesTheTargetAsItWasAndNothingBeside) {
    const TempFolder temp;
    const fs::path target = temp / "photo.webp";
    write_file(target, 3);
    {
        // The block ends the life of the uncommitted file, so its destructor has run before the
        // folder is looked at.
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
    // 250 letters and the 5 of ".webp" make 255, the usual limit for one name; a temporary name
    // built by adding to this one would not fit.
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
    // The child must leave by a signal or _exit: returning, as a failed ASSERT would do, would let
    // it run the remaining tests as a second process.
    if (child == 0) {
        auto pending = PendingFile::create(temp / "photo.webp");
        if (pending && pending->write("RIFF", 4)) {
            // SIGKILL cannot be caught, so no destructor gets to tidy up, unlike when a pending
            // file is dropped.
            raise(SIGKILL);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child whose create or write failed exits normally with 1; without this check its empty
    // folder would pass for success.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not create its file";
    EXPECT_TRUE(sorted_names(temp.path()).empty());
}
#endif

// The attributes of the file read, carried to the file made of it: written with its bytes, its times once
// committed (and its permission bits where the system keeps them).
std::optional<file_tree::FileContents> read_source(const TempFolder& temp, const fs::path& name) {
    const auto folder = file_tree::Folder::open(temp.path()).folder;
    return folder ? folder->read_file(name.native(), 1000) : std::nullopt;
}

TEST(OutputFileTest, TheFileTakesTheTimesOfTheFileItIsMadeOf) {
    const TempFolder temp;
    write_file(temp / "source.png", 10);
    ASSERT_TRUE(test_support::set_modified_seconds(temp / "source.png", 1'400'000'000));
#ifndef _WIN32
    ASSERT_EQ(chmod((temp / "source.png").c_str(), 0640), 0);
#endif
    const auto source = read_source(temp, "source.png");
    ASSERT_TRUE(source);

    auto pending = PendingFile::create(temp / "made.webp");
    ASSERT_TRUE(pending);
    pending->carry(source->attributes);
    ASSERT_TRUE(pending->write("RIFF", 4));
    ASSERT_TRUE(pending->commit());
    EXPECT_TRUE(pending->carried_all());
    EXPECT_EQ(test_support::modified_seconds(temp / "made.webp"), 1'400'000'000);
#ifndef _WIN32
    struct stat made {};
    ASSERT_EQ(stat((temp / "made.webp").c_str(), &made), 0);
    // 07777 drops the file type bits of st_mode. The process's mask still applies: under 022 the
    // file keeps 0640, under 077 it gets 0600.
    EXPECT_EQ(made.st_mode & 07777U, 0640U & ~current_umask());
#endif
}

#ifdef _WIN32
// A downloaded picture stays marked as one (its Zone.Identifier stream, the mark of the web), and a hidden one
// hidden.
TEST(OutputFileTest, TheHiddenAttributeAndTheStreamsOfTheFileTravel) {
    const TempFolder temp;
    const fs::path source_path = temp / "descarga.png";
    write_file(source_path, 10);
    const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\n";
    const HANDLE stream = CreateFileW((source_path.native() + L":Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(stream, mark.data(), static_cast<DWORD>(mark.size()), &written, nullptr));
        CloseHandle(stream);
    }
    // Whether the system lists the stream as the source's: Wine takes the name for a file of its own.
    WIN32_FIND_STREAM_DATA found{};
    const HANDLE search = FindFirstStreamW(source_path.c_str(), FindStreamInfoStandard, &found, 0);
    bool has_streams = false;
    // Streams are listed one at a time, and the file's unnamed data is one of them, so the first
    // answer alone would not settle it.
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextStreamW(search, &found) != 0) {
        has_streams = has_streams || std::wstring_view(found.cStreamName) == L":Zone.Identifier:$DATA";
    }
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }
    ASSERT_TRUE(SetFileAttributesW(source_path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    const auto source = read_source(temp, "descarga.png");
    ASSERT_TRUE(source);

    auto pending = PendingFile::create(temp / "descarga.webp");
    ASSERT_TRUE(pending);
    pending->carry(source->attributes);
    ASSERT_TRUE(pending->write("RIFF", 4));
    ASSERT_TRUE(pending->commit());
    EXPECT_TRUE(pending->carried_all());
    EXPECT_NE(GetFileAttributesW((temp / "descarga.webp").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U);
    if (!has_streams) {
        GTEST_SKIP() << "this file system (Wine's) keeps no alternate data streams: only the hidden attribute checked";
    }
    EXPECT_EQ(contents(fs::path((temp / "descarga.webp").native() + L":Zone.Identifier")), mark);
}
#endif

struct LeftoverCase {
    const char* name;
    bool is_old;
    bool goes;
};

// GoogleTest finds this through the namespace of LeftoverCase and uses it to show the row in a
// failure; without it the raw bytes would be printed.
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
    // One minute on either side of the hour keeps close to the limit and still leaves a slow run
    // some slack.
    test_support::set_modified(path, std::chrono::system_clock::now() - (c.is_old ? 61min : 59min));
    remove_leftovers(temp.path());
    EXPECT_EQ(!fs::exists(path), c.goes);
}

// A name that goes has ".tarvelo-", twelve lowercase letters or digits, then ".tmp": abcdefgh0123
// is 8 + 4 = 12, while 11 and 13 stay. Every row but the second is old, so there the name alone
// decides.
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
    // Its name and age would both qualify it, so only its being a folder keeps it.
    fs::create_directory(temp / ".tarvelo-abcdefgh0123.tmp");
    test_support::set_modified(temp / ".tarvelo-abcdefgh0123.tmp", old);
    if (test_support::can_make_symlinks()) {
        write_file(temp / "kept.webp", 4);
        // The link's target is made old too, so a sweep that followed the link would not be held
        // back by the target's age.
        test_support::set_modified(temp / "kept.webp", old);
        fs::create_symlink("kept.webp", temp / ".tarvelo-link00000000.tmp");
        test_support::set_modified(temp / ".tarvelo-link00000000.tmp", old, true);
    }
    remove_leftovers(temp.path());
    // A missing folder must be passed over quietly: an exception here would fail the test.
    remove_leftovers(temp / "missing");
    EXPECT_TRUE(fs::is_directory(temp / ".tarvelo-abcdefgh0123.tmp"));
    if (test_support::can_make_symlinks()) {
        EXPECT_TRUE(fs::is_symlink(temp / ".tarvelo-link00000000.tmp"));
        EXPECT_TRUE(fs::exists(temp / "kept.webp"));
    }
}

}  // namespace
}  // namespace tarvelo::output_file
