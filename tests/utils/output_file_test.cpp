// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/output_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace tarvelo::output_file {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_file;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(OutputFileTest, CommitReplacesTheTargetAndAnswersTheIdentityOfWhatIsThere) {
    const TempFolder temp;
    const fs::path target = temp / "photo.webp";
    write_file(target, 3);
    const auto before = identity_of(target);
    ASSERT_TRUE(before);

    auto pending = PendingFile::create(target);
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->write("RIFF", 4));
    EXPECT_EQ(contents(target).size(), 3U);  // untouched until the commit
    const auto committed = pending->commit();
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed, identity_of(target));
    EXPECT_NE(committed, before);
    EXPECT_EQ(contents(target), "RIFF");
    EXPECT_EQ(entries_in(temp.path()), 1U);
    EXPECT_TRUE(sync_folder(temp.path()));
    EXPECT_FALSE(identity_of(temp / "missing"));
}

TEST(OutputFileTest, DroppedFileLeavesTheTargetAsItWasAndNothingBeside) {
    const TempFolder temp;
    const fs::path target = temp / "photo.webp";
    write_file(target, 3);
    {
        auto pending = PendingFile::create(target);
        ASSERT_TRUE(pending);
        ASSERT_TRUE(pending->write("RIFF", 4));
    }
    EXPECT_EQ(contents(target).size(), 3U);
    EXPECT_EQ(entries_in(temp.path()), 1U);
    EXPECT_FALSE(PendingFile::create(temp / "missing-folder/photo.webp"));
}

#ifdef _WIN32
// The temporary file's name does not grow with the target's, so a target whose name takes nearly all that a
// name may hold is still written.
TEST(OutputFileTest, TargetWithTheLongestNameIsWritten) {
    const TempFolder temp;
    const fs::path target = temp / (std::string(250, 'n') + ".webp");
    auto pending = PendingFile::create(target);
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->write("RIFF", 4));
    EXPECT_TRUE(pending->commit());
    EXPECT_EQ(contents(target), "RIFF");
}
#endif

}  // namespace
}  // namespace tarvelo::output_file
