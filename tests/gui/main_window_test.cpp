// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/main_window.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <vector>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/controllers/downloads_controller.h"
#include "app/gui/card_holder.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/file_dialog.h"
#include "app/gui/message_box.h"
#include "app/gui/ui_thread.h"
#include "app/gui/views/phototowebp_view_p.h"
#include "support/cards_trash.h"
#include "support/gui_helpers.h"
#include "support/temp_folder.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using downloads_controller::DOWNLOADS_PATH;

// Each test gets an emptied Downloads folder, no trash folder and a newly built, visible
// MainWindow. Tests reach its widgets by object name and read the result back from which cards are
// visible, so a renamed widget shows up here as a null pointer. The search pointer belongs to the
// current window and is valid only as long as that window lives.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp and keeps the test body from running, so the removal of
        // the trash folder below never gets an empty path.
        ASSERT_FALSE(trash_folder.empty()) << test_support::cards_trash_refusal;
        fs::remove_all(DOWNLOADS_PATH);
        fs::create_directory(DOWNLOADS_PATH);
        fs::remove_all(trash_folder);
        // The window comes last, so its cards are built over folders that are already emptied. A
        // test that puts files there afterwards calls open_window again if a card has to show them
        // from the start.
        open_window();
    }
    // May be called again within a test. The new window is built before the old one is destroyed,
    // and every widget pointer taken from the old window dangles afterwards, which is why the
    // search box is looked up again here.
    void open_window() {
        window = std::make_unique<MainWindow>();
        window->show();
        search = window->findChild<QLineEdit*>(QStringLiteral("search_entry"));
    }
    void TearDown() override {
        // Resetting the window here, rather than leaving it to the fixture's destructor, puts its
        // destruction before the flush. After a failed SetUp the pointer is null and the reset
        // does nothing.
        window.reset();
        test_support::flush_deletions();
    }

    // The shown holders in the order of the content column.
    std::vector<QString> shown_cards() const {
        std::vector<QString> shown;
        const QLayout* column = window->findChild<QFrame*>(QStringLiteral("content"))->layout();
        for (int i = 0; i < column->count(); ++i) {
            // A layout item that holds no widget, such as a spacer, gives null here, and the cast
            // passes null through, so such items and widgets of other types are skipped.
            const auto* holder = qobject_cast<const CardHolder*>(column->itemAt(i)->widget());
            // isVisible is true only if the ancestors are visible too, so this works only on a
            // window that has been shown.
            if (holder != nullptr && holder->isVisible()) {
                shown.push_back(holder->objectName());
            }
        }
        return shown;
    }
    // Replaces the search box's text by typing, as a user would.
    void type(const QString& text) {
        // With the whole text selected, the first typed character replaces it.
        search->selectAll();
        // keyClicks with an empty string would send no key at all, so the old text would stay;
        // Backspace deletes the selection and also brings the key release that filters.
        if (text.isEmpty()) {
            QTest::keyClick(search, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(search, text);
        }
    }

    const fs::path trash_folder = test_support::cards_trash_folder();
    // Listed in the order of the content column, as shown_cards returns them; comparing the
    // vectors checks the order as well as the set.
    const std::vector<QString> every_card{QStringLiteral("trash"), QStringLiteral("downloads"),
                                          QStringLiteral("phototowebp")};
    std::unique_ptr<MainWindow> window;
    QLineEdit* search = nullptr;
};

TEST_F(MainWindowTest, HasTheFixedWindowHeaderAndEmptySearchBox) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarvelo"));
    EXPECT_EQ(window->size(), QSize(900, 600));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("header_title"))->text(), QStringLiteral("Tarvelo"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("header_subtitle"))->text(),
              QStringLiteral("Utilidades de escritorio"));
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Buscar utilidad (limpiar, imagen, webp, papelera…)"));
    EXPECT_EQ(search->height(), 36);
    for (const CardHolder* holder : window->findChildren<CardHolder*>()) {
        EXPECT_EQ(holder->width(), MAX_CARD_WIDTH);
    }
}

TEST_F(MainWindowTest, TypingInTheSearchBoxHidesAndShowsCards) {
    EXPECT_EQ(shown_cards(), every_card);  // the placeholder takes no part
    type(QStringLiteral("Limpiar Descargas"));
    EXPECT_EQ(shown_cards(), std::vector<QString>{QStringLiteral("downloads")});
    type(QStringLiteral("VaCiAr"));
    EXPECT_EQ(shown_cards(), std::vector<QString>{QStringLiteral("trash")});
    type(QStringLiteral("limpiar"));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces; the one-element lists above need none.
    EXPECT_EQ(shown_cards(), (std::vector<QString>{QStringLiteral("trash"), QStringLiteral("downloads")}));
    // Two spaces between the words: the inner gap is not collapsed, so the query that found the
    // downloads card with one space now finds nothing. The box and the header stay visible even
    // then.
    type(QStringLiteral("limpiar  descargas"));
    EXPECT_TRUE(shown_cards().empty());
    EXPECT_TRUE(search->isVisible());
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("header_title"))->isVisible());
    // Spaces alone count as no query, unlike the doubled space inside a phrase above.
    type(QStringLiteral("  "));
    EXPECT_EQ(shown_cards(), every_card);
}

TEST_F(MainWindowTest, KeysThatChangeNoTextFilterAgainWithTheSameResult) {
    type(QStringLiteral("descargas"));
    const std::vector<QString> shown = shown_cards();
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("downloads")});
    // Each click includes a release, and a release filters even if the text is unchanged. Running
    // the filter twice on one text must give the same cards, here with one match and below with
    // none.
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Shift}) {
        QTest::keyClick(search, key);
        EXPECT_EQ(shown_cards(), shown);
    }
    type(QStringLiteral("zzz"));
    QTest::keyClick(search, Qt::Key_Shift);
    EXPECT_TRUE(shown_cards().empty());
}

// Picks an entry of the search box's own context menu, as a mouse user does.
void pick_from_menu(QLineEdit* search, const QString& entry) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), search->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(search, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* picked = nullptr;
    for (QAction* action : menu->actions()) {
        // The text of a menu action may carry its shortcut after a tab: "Cor&tar\tCtrl+X" is
        // compared as "Cor&tar". The ampersand that marks the mnemonic stays, so callers must
        // include it, and the names are those of the Spanish translation.
        if (action->text().section(QLatin1Char('\t'), 0, 0) == entry) {
            picked = action;
        }
    }
    ASSERT_NE(picked, nullptr) << entry.toStdString();
    // Triggering a disabled action does nothing, so without this check a missing selection or an
    // empty clipboard would surface only later, as a wrong text.
    ASSERT_TRUE(picked->isEnabled()) << entry.toStdString();
    picked->trigger();
    // Leaves no open popup behind for the next call to mistake for its own.
    menu->close();
}

// Edits that no key release follows: each one filters by itself, through the real widget.
TEST_F(MainWindowTest, EditsWithoutAKeyFilterAtOnce) {
    // One interface serves all the rows, because they all edit the same search box.
    QAccessibleEditableTextInterface* editable = QAccessible::queryAccessibleInterface(search)->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    // Builds a step that types the given text later, when the row runs. Only the pointer is kept,
    // so the argument must outlive the table, as string literals do.
    const auto typed = [this](const char* text) { return [this, text] { type(QLatin1String(text)); }; };
    struct Edit {
        const char* what;
        std::function<void()> before;  // leaves a text whose cards differ from the edit's
        std::function<void()> act;
        QString text;
        std::vector<QString> shown;
    };
    // Rows run in order on one window, and each sets its own starting text, so none depends on the
    // row before. The query is matched as a whole: inserting "papelera " before "webp" gives
    // "papelera webp", which finds no card although each word alone finds one.
    const std::vector<Edit> edits{
        {"set by the program", typed("zzz"), [&] { search->setText(QStringLiteral("espacio")); },
         QStringLiteral("espacio"), every_card},
        {"set by a screen reader",
         typed("zzz"),
         [&] { QAccessible::queryAccessibleInterface(search)->setText(QAccessible::Value, QStringLiteral("webp")); },
         QStringLiteral("webp"),
         {QStringLiteral("phototowebp")}},
        {"cut through the menu", typed("webp"),
         [&] {
             // Cut acts on the selection and is disabled without one.
             search->selectAll();
             pick_from_menu(search, QStringLiteral("Cor&tar"));
         },
         QString(), every_card},
        {"undone through the menu",
         [&] {
             // setText clears the undo history, so the cut that follows is the only step to undo.
             // It leaves an empty box with all cards shown, and undoing it brings back "webp" and
             // its single card.
             search->setText(QStringLiteral("webp"));
             search->selectAll();
             pick_from_menu(search, QStringLiteral("Cor&tar"));
         },
         [&] { pick_from_menu(search, QStringLiteral("&Deshacer")); },
         QStringLiteral("webp"),
         {QStringLiteral("phototowebp")}},
        {"pasted through the menu",
         typed("zzz"),
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("descargas"));
             // Selecting "zzz" makes the paste replace it; otherwise the text would become
             // "zzzdescargas".
             search->selectAll();
             pick_from_menu(search, QStringLiteral("&Pegar"));
         },
         QStringLiteral("descargas"),
         {QStringLiteral("downloads")}},
        {"deleted by a screen reader", typed("zzz"), [&] { editable->deleteText(0, 3); }, QString(), every_card},
        {"inserted by a screen reader",
         typed("webp"),
         [&] { editable->insertText(0, QStringLiteral("papelera ")); },
         QStringLiteral("papelera webp"),
         {}},
        {"cleared through the menu", typed("webp"),
         [&] {
             search->selectAll();
             pick_from_menu(search, QStringLiteral("Borrar"));
         },
         QString(), every_card},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        edit.before();
        // Kept to show that the edit itself changed the cards. If both sets were equal, the checks
        // would pass even if the filter never ran; "zzz" shows none, for example, while "espacio"
        // shows all three.
        const std::vector<QString> shown_before = shown_cards();
        edit.act();
        EXPECT_EQ(search->text(), edit.text);
        EXPECT_EQ(shown_cards(), edit.shown);
        if (edit.shown != shown_before) {
            continue;
        }
        ADD_FAILURE() << "the edit's cards are those shown before it, which proves nothing";
    }
}

// A typed key filters on its release, as it always has, and not before; if the focus has left the box by the
// release, the text that its press changed filters as the focus leaves.
TEST_F(MainWindowTest, AKeyThatChangesTheTextFiltersOnItsRelease) {
    type(QStringLiteral("webp"));
    ASSERT_EQ(shown_cards(), std::vector{QStringLiteral("phototowebp")});
    search->selectAll();
    // Press and release are sent apart to look between them: the box is already empty, yet the
    // cards still follow "webp".
    QTest::keyPress(search, Qt::Key_Backspace);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(shown_cards(), std::vector{QStringLiteral("phototowebp")});
    QTest::keyRelease(search, Qt::Key_Backspace);
    EXPECT_EQ(shown_cards(), every_card);

    // Keyboard focus, and so the loss of it that this half tests, needs an active window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    search->setFocus();
    type(QStringLiteral("webp"));
    // Typing left the cursor at the end, so the key appends and the text becomes "webpx", which
    // matches no card.
    QTest::keyPress(search, 'x');
    EXPECT_EQ(search->text(), QStringLiteral("webpx"));
    EXPECT_EQ(shown_cards(), std::vector{QStringLiteral("phototowebp")});
    auto* button = window->findChild<QPushButton*>(QStringLiteral("convert_button"));
    // Moving the focus stands in for the missing release: the pending text filters now and hides
    // even the card that holds this button.
    button->setFocus();
    EXPECT_TRUE(shown_cards().empty());
    // This release goes to the button, not to the search box, and must change nothing.
    QTest::keyRelease(button, 'x');
    EXPECT_TRUE(shown_cards().empty());
}

// A card that stays shown is never hidden by a filter: a control of it keeps the keyboard focus.
TEST_F(MainWindowTest, AFilterKeepsTheFocusOnACardThatStaysShown) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* button = window->findChild<QPushButton*>(QStringLiteral("convert_button"));
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    // setText filters at once, with no key involved. Qt takes the focus from a widget that gets
    // hidden, so hiding all the cards and showing the matches again would lose it even though the
    // end result looks the same.
    search->setText(QStringLiteral("webp"));
    EXPECT_EQ(shown_cards(), std::vector{QStringLiteral("phototowebp")});
    EXPECT_TRUE(button->hasFocus());
}

TEST_F(MainWindowTest, TheConverterCardIsFoundByItsKeywords) {
    for (const char* query : {"webp", "foto"}) {
        SCOPED_TRACE(query);
        type(QLatin1String(query));
        EXPECT_EQ(shown_cards(), std::vector{QStringLiteral("phototowebp")});
    }
    type(QStringLiteral("espacio"));  // a keyword of every card
    EXPECT_EQ(shown_cards(), every_card);
}

TEST_F(MainWindowTest, HiddenCardStillReceivesTheEndOfItsClean) {
    test_support::write_file(DOWNLOADS_PATH / "old.bin");
    // The clean goes by the file's modification time, so the new file is dated 40 days back.
    test_support::set_modified(DOWNLOADS_PATH / "old.bin", std::chrono::system_clock::now() - std::chrono::days{40});
    auto* card = window->findChild<CardHolder*>(QStringLiteral("downloads"));
    auto* button = card->findChild<QPushButton*>(QStringLiteral("clean_button"));
    auto* status = card->findChild<QLabel*>(QStringLiteral("status_label"));

    QTest::mouseClick(button, Qt::LeftButton);
    auto* dialog = card->findChild<ConfirmationDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("action_button")), Qt::LeftButton);
    // Typed before this test waits for anything, so the card is hidden while the end of its clean
    // is still to be received.
    type(QStringLiteral("nada"));
    EXPECT_TRUE(shown_cards().empty());

    // isEnabled does not depend on visibility, so the button can signal the end while its card is
    // hidden.
    EXPECT_TRUE(test_support::wait_until([&] { return button->isEnabled(); }));
    type(QString());
    EXPECT_EQ(shown_cards(), every_card);
    EXPECT_EQ(button->text(), QStringLiteral("Limpiar descargas"));
    EXPECT_EQ(status->text(), QStringLiteral("Estado: nada que limpiar"));
}

TEST_F(MainWindowTest, HiddenTrashCardStillReceivesTheEndOfItsEmptying) {
    // One trashed item is a pair: the content under files and its record under info, with the same
    // name plus .trashinfo. The card counts the pair as one element.
    test_support::write_file(trash_folder / "files/old.txt", 10);
    test_support::write_file(trash_folder / "info/old.txt.trashinfo", 64);
    // SetUp opened its window on an empty trash; only a new one starts with this item counted. The
    // card pointers below must be taken after this line.
    open_window();
    auto* card = window->findChild<CardHolder*>(QStringLiteral("trash"));
    auto* button = card->findChild<QPushButton*>(QStringLiteral("clean_button"));
    auto* status = card->findChild<QLabel*>(QStringLiteral("status_label"));
    EXPECT_EQ(status->text(), QStringLiteral("Estado: 1 elementos"));

    QTest::mouseClick(button, Qt::LeftButton);
    auto* dialog = card->findChild<ConfirmationDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("action_button")), Qt::LeftButton);
    type(QStringLiteral("descargas"));
    EXPECT_EQ(shown_cards(), std::vector<QString>{QStringLiteral("downloads")});

    EXPECT_TRUE(test_support::wait_until([&] { return button->isEnabled(); }));
    type(QString());
    EXPECT_EQ(shown_cards(), every_card);
    EXPECT_EQ(button->text(), QStringLiteral("Vaciar papelera"));
    EXPECT_EQ(status->text(), QStringLiteral("Estado: papelera vacía"));
    // The label alone could be right while the file remained, so the disk is checked too.
    EXPECT_FALSE(fs::exists(trash_folder / "files/old.txt"));
}

// A screen reader presses a button through its action, which is no input and is not dropped: while the converter
// runs, the cleaning cards' buttons and the converter's pickers take nothing, and they work again once it ends.
TEST_F(MainWindowTest, WhileTheConverterRunsWhatAScreenReaderPressesDoesNothing) {
    // Both cleaning cards get something to clean, so that a press which opens no dialog cannot be
    // put down to empty folders.
    test_support::write_file(DOWNLOADS_PATH / "old.bin");
    test_support::set_modified(DOWNLOADS_PATH / "old.bin", std::chrono::system_clock::now() - std::chrono::days{40});
    test_support::write_file(trash_folder / "files/old.txt", 10);
    test_support::write_file(trash_folder / "info/old.txt.trashinfo", 64);
    const test_support::TempFolder temp;
    fs::create_directories(temp / "fotos");
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString((temp / "fotos" / "foto.png").string()), "PNG"));
    const QString folder = QDir::fromNativeSeparators(QString::fromStdU16String((temp / "fotos").u16string()));
    const QString other_folder = QDir::fromNativeSeparators(QString::fromStdU16String(temp.path().u16string()));
    open_window();

    auto* converter = window->findChild<CardHolder*>(QStringLiteral("phototowebp"));
    auto* path_label = converter->findChild<QWidget*>(QStringLiteral("path_label"));
    // The path button asks for a file first and then for a folder. The empty file name declines
    // the first, so the folder answers the second.
    file_dialog::set_next_file_name({});
    file_dialog::set_next_directory(folder);
    auto* path_button = converter->findChild<QPushButton*>(QStringLiteral("select_path_button"));
    path_button->click();
    const QString picked = path_label->accessibleName();
    ASSERT_EQ(picked, QDir::toNativeSeparators(folder));
    // Takes away the record of the dialogs just opened, so that the count made during the run
    // starts from zero.
    file_dialog::take_asked();

    const auto press = [](QPushButton* button) {
        QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
    };
    // The order matters below: 0 is the trash card's button, 1 the downloads card's, 2 the path
    // picker and 3 the output picker.
    std::vector<QPushButton*> buttons;
    for (const char* card : {"trash", "downloads"}) {
        buttons.push_back(window->findChild<CardHolder*>(QLatin1String(card))
                              ->findChild<QPushButton*>(QStringLiteral("clean_button")));
    }
    buttons.push_back(converter->findChild<QPushButton*>(QStringLiteral("select_path_button")));
    buttons.push_back(converter->findChild<QPushButton*>(QStringLiteral("select_output_button")));
    // Starts at -1 so that a gate that never ran fails the later comparison with 0 instead of
    // passing unnoticed.
    int dialogs_meanwhile = -1;
    std::size_t asked_meanwhile = 0;
    phototowebp_view::_use_conversion_gate([&](std::size_t handled, std::size_t /*all*/) {
        // Acts only before the first picture is handled; later calls let the run go on.
        if (handled != 0) {
            return;
        }
        // The gate holds the conversion until the posted work has finished on the UI thread, so
        // the presses surely fall within the run. It must be called off the UI thread, or this
        // wait would block the very work it waits for. The wait also keeps the promise alive for
        // the lambda that refers to it.
        std::promise<void> pressed;
        ui_thread::post([&] {
            // Answers for the pickers, were they to open: the path's two dialogs, then the output folder's.
            file_dialog::set_next_file_name({});
            file_dialog::set_next_directory(other_folder);
            file_dialog::set_next_directory(other_folder);
            for (QPushButton* button : buttons) {
                press(button);
            }
            // A pressed button clicks once its press is drawn, a moment later.
            EXPECT_TRUE(test_support::wait_until([&] {
                return std::none_of(buttons.begin(), buttons.end(),
                                    [](QPushButton* button) { return button->isDown(); });
            }));
            dialogs_meanwhile = static_cast<int>(window->findChildren<ConfirmationDialog*>().size());
            asked_meanwhile = file_dialog::take_asked().size();
            pressed.set_value();
        });
        pressed.get_future().wait();
    });
    // Queued before the click because the closing message appears within it: the box shown is read
    // right after click returns.
    message_box::set_next_answer(QMessageBox::Ok);
    converter->findChild<QPushButton*>(QStringLiteral("convert_button"))->click();
    // The gate refers to locals of this test, so it must not stay installed beyond it.
    phototowebp_view::_use_conversion_gate({});
    const std::vector<message_box::Shown> shown = message_box::take_shown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown.front().title, QStringLiteral("Conversión completada"));

    EXPECT_EQ(dialogs_meanwhile, 0);
    EXPECT_EQ(path_label->accessibleName(), picked);
    ASSERT_EQ(asked_meanwhile, 0U) << "a picker opened during the run";
    // Once the run is over, the same presses open the card's confirmation and the pickers, which take the answers
    // queued above.
    press(buttons[1]);
    EXPECT_TRUE(test_support::wait_until([&] { return !window->findChildren<ConfirmationDialog*>().empty(); }));
    // click calls the button directly rather than through mouse input, so the confirmation still
    // open does not stand in its way.
    buttons[2]->click();
    buttons[3]->click();
    EXPECT_EQ(file_dialog::take_asked().size(), 3U);
    EXPECT_EQ(path_label->accessibleName(), QDir::toNativeSeparators(other_folder));
}

}  // namespace
}  // namespace tarvelo
