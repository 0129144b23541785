// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/views/trash_view.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include "app/gui/colours.h"
#include "app/gui/confirmation_dialog.h"
#include "support/card_under_test.h"
#include "support/gui_helpers.h"
#include "support/temp_folder.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using test_support::flush_deletions;
using test_support::message_of;
using test_support::text_colour;
using test_support::wait_until;

// Drives the card that empties the recycle bin and checks what a user would see: its labels,
// status line, button and confirmation dialog. Tests that need a particular trash content put it
// in trash_folder before build, because the status line is set when the card is built and a later
// arrival does not alter it. Tests of the dialog then call confirm, answer through its buttons or
// by closing it, and flush pending deletions before looking for open dialogs. The files left on
// disk are compared as well where an emptying is refused or fails.
const QColor red = colours::from_hex(colours::ERROR_RED);
const QColor muted = colours::shown(colours::MUTED_TEXT);
const QColor strong = colours::shown(colours::STRONG_TEXT);

// The card's Trash is the home trash of the suite's temporary home, as the card itself finds it.
using TrashViewTest = test_support::CardUnderTest;

TEST_F(TrashViewTest, ShowsItsTitleDescriptionAndButton) {
    build<TrashView>();
    const auto labels = holder->findChildren<QLabel*>();
    // An ASSERT ends the test here, so labels[0] below is never read from a shorter list.
    ASSERT_GE(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Vaciar papelera de reciclaje"));
    EXPECT_EQ(labels[0]->font().pixelSize(), 17);
    EXPECT_TRUE(labels[0]->font().bold());
    const auto* description = holder->findChild<QLabel*>(QStringLiteral("description_label"));
    EXPECT_EQ(description->text(), QStringLiteral("Elimina definitivamente todos los elementos de la papelera de "
                                                  "reciclaje del sistema y libera espacio en disco."));
    EXPECT_EQ(text_colour(description), muted);
    EXPECT_EQ(holder->findChildren<QFrame*>(QStringLiteral("separator")).size(), 2);
    EXPECT_EQ(status()->font().pixelSize(), 13);
    EXPECT_TRUE(status()->font().bold());
    EXPECT_EQ(button()->text(), QStringLiteral("Vaciar papelera"));
    EXPECT_EQ(button()->size(), QSize(200, 36));
    EXPECT_TRUE(button()->isEnabled());
}

// What the trash holds before the card is built: none leaves trash_folder as the fixture gives it,
// while empty adds a files folder with nothing in it.
enum class Content { none, empty, one_item, file_and_folder, unreadable };

struct StatusCase {
    const char* name;
    Content content;
    const char* text;
    QColor colour;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StatusCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class TrashStatusTest : public test_support::CardUnderTestWithParam<StatusCase> {};

TEST_P(TrashStatusTest, StatusLineShowsTheCountInItsColour) {
    switch (GetParam().content) {
        case Content::none:
            break;
        case Content::empty:
            fs::create_directories(trash_folder / "files");
            break;
        case Content::one_item:
            trashed("a.txt");
            break;
        case Content::file_and_folder:
            trashed("a.txt");
            // Only top-level entries count: a.txt and folder make the expected 2, and neither
            // inside nor b.txt adds to it.
            test_support::write_file(trash_folder / "files/folder/inside/b.txt");
            test_support::write_file(trash_folder / "info/folder.trashinfo", 64);
            break;
        case Content::unreadable:
            break_trash();
            break;
    }
    build<TrashView>();
    EXPECT_EQ(status()->text(), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(text_colour(status()), GetParam().colour);
}

// A missing trash and an empty one must read the same. The last argument turns each name into the
// test's suffix, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Contents, TrashStatusTest,
    ::testing::Values(StatusCase{"NoTrashYet", Content::none, "Estado: papelera vacía", muted},
                      StatusCase{"EmptyTrash", Content::empty, "Estado: papelera vacía", muted},
                      StatusCase{"OneItemStillPlural", Content::one_item, "Estado: 1 elementos", strong},
                      StatusCase{"FileAndFolder", Content::file_and_folder, "Estado: 2 elementos", strong},
                      StatusCase{"TrashThatCannotBeRead", Content::unreadable, "Estado: error al consultar", red}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST_F(TrashViewTest, ConfirmationTakesTheFreshCountAndCancellingChangesNothing) {
    trashed("a.txt");
    build<TrashView>();
    trashed("b.txt");  // arrived after the status line was set

    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirmación"));
    EXPECT_EQ(dialog->size(), QSize(440, 200));
    EXPECT_EQ(dialog->layout()->contentsMargins().top(), 28);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(message_of(dialog),
              QStringLiteral("Se eliminarán 2 elementos de la papelera.\n\nEsta acción no se puede deshacer."));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("action_button"))->text(), QStringLiteral("Vaciar"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("cancel_button"))->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 1 elementos"));  // a click never changes it
    click(dialog, QStringLiteral("cancel_button"));
    // Qt can defer a widget's deletion, so pending ones are run first; otherwise a closed dialog
    // might still be found as open.
    flush_deletions();
    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);

    // The earlier pointer is stale after the flush, so a new dialog is fetched.
    dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    dialog->close();  // the window's close control is the same as "Cancelar"
    flush_deletions();

    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);
    EXPECT_TRUE(fs::exists(trash_folder / "files/a.txt"));
    EXPECT_TRUE(fs::exists(trash_folder / "files/b.txt"));
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->text(), QStringLiteral("Vaciar papelera"));
    // Still 1 with two files in the trash: neither way of refusing recounts for the status line.
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 1 elementos"));
}

TEST_F(TrashViewTest, OneItemIsStatedInThePluralInTheConfirmation) {
    trashed("only.txt");
    build<TrashView>();
    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(message_of(dialog),
              QStringLiteral("Se eliminarán 1 elementos de la papelera.\n\nEsta acción no se puede deshacer."));
}

TEST_F(TrashViewTest, AFailedEmptyingShowsNoMessageAndTheStatusIsFreshAfterIt) {
    if (!test_support::can_make_symlinks()) {
        GTEST_SKIP() << test_support::cannot_make_symlinks;
    }
    trashed("a.txt");
    // info/ as a link: the item goes, its info file cannot, so the emptying fails.
    fs::rename(trash_folder / "info", trash_folder / "real-info");
    fs::create_directory_symlink(trash_folder / "real-info", trash_folder / "info");
    build<TrashView>();

    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    click(dialog, QStringLiteral("action_button"));
    // An enabled button is taken as the end of the emptying; the checks below depend on that.
    EXPECT_TRUE(wait_until([&] { return button()->isEnabled(); }));
    flush_deletions();
    // Looks for QDialog, the base class, so a message box would be caught as well as a leftover
    // confirmation.
    EXPECT_EQ(open_dialog<QDialog>(), nullptr);
    // The count goes from 1 to empty although the info file remains, so a leftover info file is
    // not an item.
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: papelera vacía"));
    // Proves that the emptying did fail: a successful one would give the same status text.
    EXPECT_TRUE(fs::exists(trash_folder / "real-info/a.txt.trashinfo"));
}

}  // namespace
}  // namespace tarvelo
