// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/card_under_test.h"

#include <chrono>
#include <cstdlib>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/controllers/downloads_controller.h"
#include "app/gui/confirmation_dialog.h"
#include "support/cards_trash.h"
#include "support/gui_helpers.h"
#include "support/temp_folder.h"

namespace tarvelo::test_support {
namespace {

namespace fs = std::filesystem;
using downloads_controller::DOWNLOADS_PATH;

// Prepares the folders that a card reads, then drives the card through its buttons and labels as a
// user would. SetUp() must pass its checks before it deletes anything, and build() must have made
// the holder before a widget is looked up or clicked. The helpers that age files set the times
// last, because writing a file renews them.
std::chrono::system_clock::time_point forty_days_ago() {
    return std::chrono::system_clock::now() - std::chrono::days{40};
}

}  // namespace

void CardUnderTest::SetUp() {
    // Both folders must be the suite's own, never the user's.
    const char* home = std::getenv("TARVELO_TEST_HOME");
    ASSERT_NE(home, nullptr);
    // A result of 0 means that the path starts with home. A failed ASSERT leaves SetUp() at once,
    // so the deletions below are not reached.
    ASSERT_EQ(DOWNLOADS_PATH.string().rfind(home, 0), 0U);
    trash_folder = cards_trash_folder();
    ASSERT_FALSE(trash_folder.empty()) << cards_trash_refusal;
    fs::remove_all(trash_folder);
    fs::remove_all(DOWNLOADS_PATH);
    fs::create_directory(DOWNLOADS_PATH);
}

void CardUnderTest::TearDown() {
    // The holder goes first, so that deletions queued while its widgets are destroyed are flushed
    // as well.
    holder.reset();
    flush_deletions();
}

QLabel* CardUnderTest::status() const {
    return holder->findChild<QLabel*>(QStringLiteral("status_label"));
}

QPushButton* CardUnderTest::button() const {
    return holder->findChild<QPushButton*>(QStringLiteral("clean_button"));
}

// The dialog is looked up right after the click returns, so the card must open it without
// blocking.
ConfirmationDialog* CardUnderTest::confirm() const {
    QTest::mouseClick(button(), Qt::LeftButton);
    return open_dialog<ConfirmationDialog>();
}

void CardUnderTest::click(const QDialog* dialog, const QString& button_name) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(button_name), Qt::LeftButton);
}

void CardUnderTest::trashed(const std::string& name, std::uintmax_t size) const {
    write_file(trash_folder / "files" / name, size);
    write_file(trash_folder / "info" / (name + ".trashinfo"), 64);
}

void CardUnderTest::break_trash() const {
    fs::remove_all(trash_folder);
    write_file(trash_folder);
}

void CardUnderTest::old_file(const std::string& name, std::uintmax_t size) {
    write_file(DOWNLOADS_PATH / name, size);
    set_modified(DOWNLOADS_PATH / name, forty_days_ago());
}

void CardUnderTest::old_folder(const std::string& name, std::uintmax_t size) {
    write_file(DOWNLOADS_PATH / name / "inside.bin", size);
    // Comes after the write, since creating inside.bin renews the folder's own time.
    set_tree_modified(DOWNLOADS_PATH / name, forty_days_ago());
}

}  // namespace tarvelo::test_support
