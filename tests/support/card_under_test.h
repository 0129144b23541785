// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QWidget>

class QDialog;
class QLabel;
class QPushButton;

namespace tarvelo {
class ConfirmationDialog;
}  // namespace tarvelo

namespace tarvelo::test_support {

/// A card built inside a shown holder, as the main window holds it, driven through its widgets' object names.
/// The Downloads folder and the home Trash of the suite's temporary home start empty for every test.
class CardUnderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Builds a fresh `View` in a fresh holder; an earlier one goes.
    template <typename View>
    View* build() {
        holder = std::make_unique<QWidget>();
        auto* view = new View(holder.get());
        holder->show();
        return view;
    }

    QLabel* status() const;
    QPushButton* button() const;
    /// The card's open dialog of this kind, or null.
    template <typename Dialog>
    Dialog* open_dialog() const {
        return holder->findChild<Dialog*>();
    }
    /// Clicks the card's button; answers the confirmation dialog that it opened, or null.
    ConfirmationDialog* confirm() const;
    /// Clicks one of a dialog's buttons by its object name.
    static void click(const QDialog* dialog, const QString& button_name);

    /// Puts an item of `size` bytes with its info file into the home Trash.
    void trashed(const std::string& name, std::uintmax_t size = 1) const;
    /// Makes the home Trash a file: it exists but cannot be read.
    void break_trash() const;
    /// A file of the Downloads folder last modified 40 days ago.
    static void old_file(const std::string& name, std::uintmax_t size = 0);
    /// A folder of the Downloads folder holding one file, all of it last modified 40 days ago.
    static void old_folder(const std::string& name, std::uintmax_t size);

    std::filesystem::path trash_folder;
    std::unique_ptr<QWidget> holder;
};

/// A card under test with a table of cases.
template <typename Case>
class CardUnderTestWithParam : public CardUnderTest, public ::testing::WithParamInterface<Case> {};

}  // namespace tarvelo::test_support
