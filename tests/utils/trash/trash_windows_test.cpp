// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/trash.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

// windows.h first: shellapi.h relies on what it declares.
#include <windows.h>

#include <shellapi.h>

#include "app/controllers/trash_controller.h"
#include "support/temp_folder.h"

// The real shell32 path of the Recycle Bin. These tests put files into the Recycle Bin and empty it, so
// they run only where the bin is a disposable one: under Wine with a home of its own, which
// scripts/run-under-wine.sh gives it (Wine keeps the bin in the XDG Trash of that home).
namespace tarvelo::trash {
namespace {

namespace fs = std::filesystem;
using test_support::write_file;

constexpr std::int64_t megabyte = 1 << 20;

bool bin_is_disposable() {
    const char* marker = std::getenv("TARVELO_DISPOSABLE_RECYCLE_BIN");
    return marker != nullptr && std::string_view(marker) == "1";
}

constexpr const char* not_disposable =
    "refusing to touch a Recycle Bin that may be someone's own: run under scripts/run-under-wine.sh";

// Moves files into the Recycle Bin as Explorer's delete does.
bool recycle(const std::vector<fs::path>& files) {
    std::wstring from;  // each path ends in a null, the list in one more
    for (const fs::path& file : files) {
        from += file.native();
        from += L'\0';
    }
    from += L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

// The tests share one bin: CTest runs them one at a time, and each starts from an empty bin.
class RecycleBinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bin_is_disposable()) << not_disposable;
        const auto status = recycle_bin_status();
        ASSERT_TRUE(status.has_value());
        if (status->first != 0) {
            ASSERT_TRUE(empty_recycle_bin());
        }
    }
    test_support::TempFolder temp;
};

TEST_F(RecycleBinTest, EmptyBinIsOkWithNoItemsAndNoSize) {
    EXPECT_EQ(recycle_bin_status(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    const auto status = trash_controller::get_status();
    EXPECT_TRUE(status.ok);
    EXPECT_EQ(status.items, 0);
    EXPECT_EQ(status.size_mb, 0.0);
}

TEST_F(RecycleBinTest, RecycledFilesAreCountedWithTheirSizeUntilEmptied) {
    write_file(temp / "report.pdf", 3000);
    write_file(temp / "setup.exe", megabyte);
    ASSERT_TRUE(recycle({temp / "report.pdf", temp / "setup.exe"}));
    ASSERT_FALSE(fs::exists(temp / "report.pdf"));

    EXPECT_EQ(recycle_bin_status(), (std::pair<std::int64_t, std::int64_t>{2, megabyte + 3000}));
    const auto full = trash_controller::get_status();
    EXPECT_TRUE(full.ok);
    EXPECT_EQ(full.items, 2);
    EXPECT_EQ(full.size_mb, static_cast<double>(megabyte + 3000) / static_cast<double>(megabyte));

    EXPECT_TRUE(trash_controller::empty_bin().success);
    const auto emptied = trash_controller::get_status();
    EXPECT_TRUE(emptied.ok);
    EXPECT_EQ(emptied.items, 0);
    EXPECT_EQ(emptied.size_mb, 0.0);
}

// Wine makes its bin at the first call of a process, in $XDG_DATA_HOME/Trash, and fails every call when it
// cannot. A death test's statement runs in a fresh process, where no call has made the bin yet.
TEST(RecycleBinFailureTest, ShellThatCannotReachItsBinFailsBothCallsWithoutThrowing) {
    ASSERT_TRUE(bin_is_disposable()) << not_disposable;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data_home, nullptr);
    // Inside the disposable home, below a folder that does not exist: the Trash there cannot be made.
    const std::string unreachable = std::string(data_home) + "/missing/share";
    EXPECT_EXIT(
        {
            _putenv_s("XDG_DATA_HOME", unreachable.c_str());
            const auto status = trash_controller::get_status();
            const auto emptied = trash_controller::empty_bin();
            const bool failed_as_flags = !status.ok && !status.items && !status.size_mb && !emptied.success &&
                                         !recycle_bin_status() && !empty_recycle_bin();
            std::exit(failed_as_flags ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarvelo::trash
