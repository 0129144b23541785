// SPDX-License-Identifier: GPL-3.0-or-later
// What the Windows files of the platform layer share: tries again at a file that another program holds for a
// moment (a source to read among them), and deletion that takes a name away at once.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "app/utils/fs/file_tree.h"
#include "app/utils/fs/windows_file.h"
#include "app/utils/fs/windows_file_p.h"
#include "support/temp_folder.h"

namespace tarvelo::windows_file {
namespace {

namespace fs = std::filesystem;

TEST(RetryWhileLocked, TriesAgainOnlyWhileAnotherProgramHoldsTheFile) {
    const struct {
        const char* name;
        std::vector<DWORD> errors;  // what each try answers
        BriefLocks locks;
        DWORD answer;
        std::size_t tries;
    } cases[] = {
        {"free at once", {ERROR_SUCCESS}, BriefLocks::sharing, ERROR_SUCCESS, 1},
        {"held for two tries",
         {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_SUCCESS},
         BriefLocks::sharing,
         ERROR_SUCCESS,
         3},
        {"held throughout", std::vector<DWORD>(8, ERROR_SHARING_VIOLATION), BriefLocks::sharing,
         ERROR_SHARING_VIOLATION, 5},
        {"gone", {ERROR_FILE_NOT_FOUND, ERROR_SUCCESS}, BriefLocks::sharing, ERROR_FILE_NOT_FOUND, 1},
        {"refused by its rights", {ERROR_ACCESS_DENIED, ERROR_SUCCESS}, BriefLocks::sharing, ERROR_ACCESS_DENIED, 1},
        {"being replaced while held",
         {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
         BriefLocks::or_access_denied,
         ERROR_SUCCESS,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t tried = 0;
        const DWORD answer = retry_while_locked([&] { return c.errors.at(tried++); }, c.locks);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(tried, c.tries);
    }
}

// A source that another program holds for a moment (a viewer without read sharing, a download still open for
// writing) is read once that program lets go between two tries; one held throughout is refused after the last.
TEST(SourceHeldOpen, IsReadOnceTheOtherProgramLetsGoBetweenTries) {
    const struct {
        const char* name;
        DWORD holder_share;
        int let_go_after;  // the try after which the holder lets go; 0: never
        bool read;
        int pauses;
    } cases[] = {
        {"viewer, one try", 0, 1, true, 1},
        {"writer, three tries", FILE_SHARE_READ, 3, true, 3},
        {"held throughout", 0, 0, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::TempFolder temp;
        test_support::write_file(temp / "foto.jpg", 10);
        const std::wstring path = child_path(temp.path(), L"foto.jpg");
        Handle holder(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, c.holder_share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.valid());
        int pauses = 0;
        set_pause_between_tries([&](int tried) {
            ++pauses;
            if (tried == c.let_go_after) {
                holder = Handle{};
            }
        });
        const auto folder = file_tree::Folder::open(temp.path()).folder;
        ASSERT_TRUE(folder);
        const auto contents = folder->read_file(file_tree::Name(L"foto.jpg"), 100);
        set_pause_between_tries({});
        EXPECT_EQ(contents.has_value(), c.read);
        if (contents) {
            EXPECT_EQ(contents->bytes.size(), 10U);
        }
        EXPECT_EQ(pauses, c.pauses);
    }
}

// A file that another program holds open, with delete sharing, goes at once where the system offers POSIX
// semantics: its folder can then go too, while the other program still holds it.
TEST(WindowsRemoval, FileHeldOpenWithDeleteSharingLeavesItsFolderFreeToGo) {
    const test_support::TempFolder temp;
    test_support::write_file(temp / "descargas/viejo.bin", 10);
    const std::wstring held_path = child_path(temp / "descargas", L"viejo.bin");
    const Handle held(CreateFileW(held_path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    const auto folder = file_tree::Folder::open(temp.path()).folder;
    ASSERT_TRUE(folder);
    const bool gone = folder->remove_tree(L"descargas");
    if (fs::exists(temp / "descargas/viejo.bin")) {
        GTEST_SKIP() << "this system keeps a deleted file's name while another program holds it open (no POSIX "
                        "semantics: Windows before 10 1709, and Wine)";
    }
    EXPECT_TRUE(gone);
    EXPECT_FALSE(fs::exists(temp / "descargas"));
}

}  // namespace
}  // namespace tarvelo::windows_file
