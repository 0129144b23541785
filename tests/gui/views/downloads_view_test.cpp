// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/views/downloads_view.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/controllers/downloads_controller.h"
#include "app/gui/colours.h"
#include "app/gui/confirmation_dialog.h"
#include "support/card_under_test.h"
#include "support/gui_helpers.h"
#include "support/temp_folder.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using downloads_controller::DOWNLOADS_PATH;
using test_support::flush_deletions;
using test_support::message_of;
using test_support::text_colour;

// Plants entries of known size in DOWNLOADS_PATH, builds the downloads card over them, and checks
// its status line, its confirmation dialog and what is left on disk. The entries have to be there
// before build, because the tests read the status straight after it with no wait. A test then
// clicks the card's button, reads the dialog that opens and answers it. Whether an answer deleted
// anything is read from the disk, not from the card.
constexpr std::uintmax_t megabyte = 1 << 20;

const QColor strong = colours::shown(colours::STRONG_TEXT);

class DownloadsViewTest : public test_support::CardUnderTest {
protected:
    QCheckBox* checkbox() const { return holder->findChild<QCheckBox*>(QStringLiteral("include_folders_checkbox")); }
};

// One file size and the status line it has to give. The name becomes the end of the test's name,
// so it keeps to letters and digits and must differ from case to case.
struct SizeCase {
    const char* name;
    std::uintmax_t bytes;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, which is why it stands in the namespace of
// SizeCase; without it a failing case would be printed as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class DownloadsStatusTest : public test_support::CardUnderTestWithParam<SizeCase> {};

TEST_P(DownloadsStatusTest, StatusLineShowsCountAndSizeInTheirColours) {
    old_file("file", GetParam().bytes);
    build<DownloadsView>();
    EXPECT_EQ(status()->text(), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(text_colour(status()), strong);
}

// The size is bytes / 1048576 with two decimals at most and one at least: 25 * 1048576 / 2 is
// 13107200 bytes, shown as 12.5, while 5000000 bytes are 4.768..., shown as 4.77. One file is
// planted each time, so the count stays at 1.
INSTANTIATE_TEST_SUITE_P(Sizes, DownloadsStatusTest,
                         ::testing::Values(SizeCase{"Empty", 0, "Estado: 1 elementos · 0.0 MB"},
                                           SizeCase{"TwelveAndAHalf", 25 * megabyte / 2,
                                                    "Estado: 1 elementos · 12.5 MB"},
                                           SizeCase{"FiveMillionBytes", 5'000'000, "Estado: 1 elementos · 4.77 MB"},
                                           SizeCase{"Hundred", 100 * megabyte, "Estado: 1 elementos · 100.0 MB"}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadsViewTest, TogglingTheBoxRecomputesTheStatusWithAndWithoutFolders) {
    old_file("old.bin", megabyte);
    // Not counted while the box is unticked: the file's 1048576 bytes alone show 1.0 MB, and the
    // folder's 524288 more make 1.5 MB with 2 entries.
    old_folder("old-folder", megabyte / 2);
    build<DownloadsView>();
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 1 elementos · 1.0 MB"));
    QTest::mouseClick(checkbox(), Qt::LeftButton);
    EXPECT_TRUE(checkbox()->isChecked());
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 2 elementos · 1.5 MB"));
    QTest::mouseClick(checkbox(), Qt::LeftButton);
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 1 elementos · 1.0 MB"));
}

TEST_F(DownloadsViewTest, ConfirmationStatesCountAndFoldersAndCancellingChangesNothing) {
    old_file("old.bin");
    old_folder("old-folder", 10);
    build<DownloadsView>();

    QTest::mouseClick(button(), Qt::LeftButton);
    auto* dialog = open_dialog<ConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirmación"));
    EXPECT_EQ(dialog->size(), QSize(440, 220));
    EXPECT_EQ(message_of(dialog),
              QStringLiteral("Se eliminarán 1 elementos con más de 30 días.\n\nEsta acción no se puede deshacer."));
    click(dialog, QStringLiteral("cancel_button"));
    flush_deletions();

    QTest::mouseClick(checkbox(), Qt::LeftButton);
    QTest::mouseClick(button(), Qt::LeftButton);
    dialog = open_dialog<ConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(message_of(dialog), QStringLiteral("Se eliminarán 2 elementos con más de 30 días.\n\n"
                                                 "Se incluirán carpetas antiguas.\n\n"
                                                 "Esta acción no se puede deshacer."));
    dialog->close();  // the window's close control is the same as "Cancelar"
    flush_deletions();

    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);
    EXPECT_TRUE(fs::exists(DOWNLOADS_PATH / "old.bin"));
    EXPECT_TRUE(fs::exists(DOWNLOADS_PATH / "old-folder"));
    EXPECT_TRUE(button()->isEnabled());
    // The box is still ticked, so both entries count; together they are too small to show as more
    // than 0.0 MB.
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 2 elementos · 0.0 MB"));
}

// The line that the details give an entry: its name, its size and its own modification time.
QString detail_line(const fs::path& entry, const char* size, bool folder = false) {
    // File times count from an epoch that each standard library chooses; to_sys moves them to the
    // Unix epoch, which fromMSecsSinceEpoch expects. The text then comes out in local time.
    const auto modified = std::chrono::file_clock::to_sys(fs::last_write_time(entry));
    // floor goes to the earlier millisecond also for times before 1970, where a plain cast would
    // round towards zero.
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(modified.time_since_epoch()).count();
    return QString::fromStdString(entry.filename().string()) + (folder ? QString(QDir::separator()) : QString()) +
           QStringLiteral(" · %1 MB · ").arg(QString::fromUtf8(size)) +
           QDateTime::fromMSecsSinceEpoch(milliseconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

TEST_F(DownloadsViewTest, DetailsListWhatTheCountCountedCollapsedUntilAsked) {
    old_file("old.bin", megabyte);
    old_folder("old-folder", megabyte / 2);
    // Written just now, so younger than 30 days: it must appear neither in the count nor in the
    // list.
    test_support::write_file(DOWNLOADS_PATH / "fresh.txt", 10);
    build<DownloadsView>();
    QTest::mouseClick(checkbox(), Qt::LeftButton);

    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    auto* details_button = dialog->findChild<QPushButton*>(QStringLiteral("details_button"));
    auto* list = dialog->findChild<QPlainTextEdit*>(QStringLiteral("details_list"));
    ASSERT_NE(details_button, nullptr);
    ASSERT_NE(list, nullptr);
    // Collapsed: the dialog as it was without them.
    EXPECT_EQ(details_button->text(), QStringLiteral("Mostrar los detalles..."));
    EXPECT_TRUE(list->isHidden());
    EXPECT_EQ(dialog->size(), QSize(440, 220));
    // With the focus on the cancel button, the space bar pressed on a freshly opened dialog
    // cancels and deletes nothing.
    EXPECT_EQ(dialog->focusWidget()->objectName(), QStringLiteral("cancel_button"));
    EXPECT_EQ(message_of(dialog), QStringLiteral("Se eliminarán 2 elementos con más de 30 días.\n\n"
                                                 "Se incluirán carpetas antiguas.\n\n"
                                                 "Esta acción no se puede deshacer."));

    QTest::mouseClick(details_button, Qt::LeftButton);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(details_button->text(), QStringLiteral("Ocultar los detalles..."));
    // The dialog has to grow for the list instead of squeezing the rest: a list 160 pixels high
    // asks for more than 300.
    EXPECT_GT(dialog->height(), 220 + list->height() / 2);
    QStringList expected{detail_line(DOWNLOADS_PATH / "old.bin", "1.0"),
                         detail_line(DOWNLOADS_PATH / "old-folder", "0.5", true)};
    QStringList shown = list->toPlainText().split(QLatin1Char('\n'));
    // Both lists are sorted because a directory is read in no promised order; only the set of
    // lines matters.
    expected.sort();
    shown.sort();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Detalles"));

    QTest::mouseClick(details_button, Qt::LeftButton);
    EXPECT_TRUE(list->isHidden());
    EXPECT_EQ(dialog->size(), QSize(440, 220));
    click(dialog, QStringLiteral("cancel_button"));
    flush_deletions();
    EXPECT_TRUE(fs::exists(DOWNLOADS_PATH / "old.bin"));
    EXPECT_TRUE(fs::exists(DOWNLOADS_PATH / "old-folder"));
}

TEST_F(DownloadsViewTest, DetailsListABoundedNumberAndCountTheRest) {
    // Two over the limit: LISTED_ENTRIES lines name entries and one more, the last, counts the
    // remaining 2.
    const std::size_t total = downloads_controller::LISTED_ENTRIES + 2;
    for (std::size_t i = 0; i < total; ++i) {
        old_file("old-" + std::to_string(i));
    }
    build<DownloadsView>();
    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    const QStringList shown =
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("details_list"))->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), static_cast<qsizetype>(downloads_controller::LISTED_ENTRIES) + 1);
    EXPECT_EQ(shown.back(), QStringLiteral("... y 2 más"));
    EXPECT_TRUE(shown.front().startsWith(QStringLiteral("old-")));
    click(dialog, QStringLiteral("cancel_button"));
    flush_deletions();
}

// The suite's home names "Descargas" as its Downloads (tests/gui/gui_test_main.cpp), as a Spanish desktop does:
// the card counts and cleans that folder, and a "Downloads" beside it is not the user's Downloads.
TEST_F(DownloadsViewTest, CardCountsAndCleansTheFolderThatThePlatformNames) {
    // The variable has to be set before this runs: getenv gives null otherwise, and a path cannot
    // be made from null.
    const fs::path home = std::getenv("TARVELO_TEST_HOME");
    ASSERT_EQ(DOWNLOADS_PATH, home / "Descargas");
    old_file("old.bin", megabyte);
    const fs::path other = home / "Downloads";
    fs::create_directories(other);
    fs::copy_file(DOWNLOADS_PATH / "old.bin", other / "old.bin", fs::copy_options::overwrite_existing);
    // A copy would carry a fresh time. With the original's it is old enough to count, so a card
    // that took in this folder too would show 2 entries and 2.0 MB.
    fs::last_write_time(other / "old.bin", fs::last_write_time(DOWNLOADS_PATH / "old.bin"));
    build<DownloadsView>();
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 1 elementos · 1.0 MB"));

    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    click(dialog, QStringLiteral("action_button"));
    // The button comes back when the cleaning is over; looking at the disk earlier could find the
    // file still there.
    EXPECT_TRUE(test_support::wait_until([&] { return button()->isEnabled(); }));
    flush_deletions();
    EXPECT_FALSE(fs::exists(DOWNLOADS_PATH / "old.bin"));
    EXPECT_TRUE(fs::exists(other / "old.bin"));
    // The folder lies in the home that the suite shares, so it is taken away here and later tests
    // do not meet it.
    fs::remove_all(other);
}

}  // namespace
}  // namespace tarvelo
