// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own words, read through the real widgets that show them: the test main installs the translation as
// the app does.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTreeView>

#include "app/controllers/downloads_controller.h"
#include "app/gui/file_dialog.h"
#include "app/gui/main_window.h"
#include "app/gui/megabytes_text.h"
#include "app/gui/message_box.h"
#include "support/gui_helpers.h"
#include "support/temp_folder.h"

/// Lets GoogleTest print lists of Qt texts.
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '"' << texts.join(QStringLiteral("\", \"")).toStdString() << '"';
}

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using downloads_controller::DOWNLOADS_PATH;
using test_support::when_shown;

// The texts of a menu's entries, without their shortcuts.
QStringList entries_of(const QWidget* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            // Qt may append the shortcut to the text after a tab, and those keys are not part of
            // the translation. The & that marks the access key stays, so the expected texts carry
            // it as well.
            texts.append(action->text().section(QLatin1Char('\t'), 0, 0));
        }
    }
    return texts;
}

// Every word that a dialog shows: titles, labels, button texts, tooltips, column headers, combo box entries,
// the entries of its context menus.
QStringList words_of(const QWidget* dialog) {
    // The window title goes in first, and the file dialog test reads it back with words.first().
    QStringList words{dialog->windowTitle()};
    // findChildren searches the whole tree, so this reaches the actions of context menus that were
    // never opened.
    for (const QAction* action : dialog->findChildren<QAction*>()) {
        words.append(action->text());
    }
    for (const QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Read for each widget before the casts, because a tooltip can sit on any kind of widget,
        // such as a button that has an icon and no text.
        words.append(widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            words.append(label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            words.append(button->text());
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            // Takes all the entries, not just the current one, so a word hidden in a closed list
            // is checked too.
            for (int i = 0; i < combo->count(); ++i) {
                words.append(combo->itemText(i));
            }
        } else if (const auto* tree = qobject_cast<const QTreeView*>(widget)) {
            for (int column = 0; column < tree->model()->columnCount(); ++column) {
                // Column titles belong to the model and no label holds them, so they are asked for
                // section by section.
                words.append(tree->model()->headerData(column, Qt::Horizontal).toString());
            }
        }
    }
    // Many widgets have no tooltip or text. Removing the empty strings keeps the order of the
    // others.
    words.removeAll(QString());
    return words;
}

// Gives each test an empty downloads folder and at most one main window. A test puts its files in
// the folder first and then calls open_window(), so the window finds them when it is built.
class SpanishTranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an interrupted earlier run may have left. create_directory makes just the
        // last level, so the parent folder has to exist already.
        fs::remove_all(DOWNLOADS_PATH);
        fs::create_directory(DOWNLOADS_PATH);
    }
    void TearDown() override {
        // The window goes first, so that it no longer exists when the default locale is put back
        // and its folder is deleted.
        window.reset();
        QLocale::setDefault(locale_before);
        fs::remove_all(DOWNLOADS_PATH);
    }

    // The fixture owns the window, and the reference holds until the next call or TearDown. On a
    // second call the new window is built before the old one is destroyed.
    MainWindow& open_window() {
        window = std::make_unique<MainWindow>();
        window->show();
        return *window;
    }

    std::unique_ptr<MainWindow> window;
    // A default-constructed QLocale takes the default locale of that moment, here when the fixture
    // is created and so before SetUp and the test body.
    const QLocale locale_before;
};

TEST_F(SpanishTranslationTest, SearchBoxContextMenu) {
    auto* search = open_window().findChild<QLineEdit*>(QStringLiteral("search_entry"));
    ASSERT_NE(search, nullptr);
    search->setText(QStringLiteral("papelera"));  // the menu's entries are the same, enabled or not
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), search->mapToGlobal(QPoint(5, 5)));
    // The line edit's menu does not block: sendEvent returns with the menu still open, so it can
    // be fetched as the active popup and read directly.
    QApplication::sendEvent(search, &event);

    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries_of(menu),
              (QStringList{QStringLiteral("&Deshacer"), QStringLiteral("&Rehacer"), QStringLiteral("Cor&tar"),
                           QStringLiteral("&Copiar"), QStringLiteral("&Pegar"), QStringLiteral("Borrar"),
                           QStringLiteral("Seleccionar todo")}));
    // The menu is still open at this point. Closing it keeps it from staying behind as the active
    // popup.
    menu->close();
}

TEST_F(SpanishTranslationTest, ScrollBarContextMenu) {
    auto* scroll = open_window().findChild<QScrollArea*>(QStringLiteral("scroll"));
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    QStringList entries;
    // Has to be set up before the event is sent, because the call below does not return while the
    // menu is open. The lambda just copies the texts out during that time.
    when_shown([] { return QApplication::activePopupWidget(); }, [&](QWidget* menu) { entries = entries_of(menu); });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), bar->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(bar, &event);  // the scroll bar's menu blocks until closed

    // The list starts empty, so this also fails if no menu ever appeared.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Desplazar hasta aquí"), QStringLiteral("Parte superior"),
                                    QStringLiteral("Parte inferior"), QStringLiteral("Una página hacia arriba"),
                                    QStringLiteral("Una página hacia abajo"), QStringLiteral("Desplazar hacia arriba"),
                                    QStringLiteral("Desplazar hacia abajo")}));
}

TEST_F(SpanishTranslationTest, MessageBoxButtons) {
    using Show = QMessageBox::StandardButton (*)(QWidget*, const QString&, const QString&);
    // Both functions must keep one and the same signature, since a braced list in a range-based
    // for needs a single element type.
    for (const Show show : {&message_box::warning, &message_box::information}) {
        QStringList buttons;
        // Registered before the box opens, as show() blocks until the box is closed. The texts are
        // copied because the box may be gone by the time they are compared.
        when_shown([] { return QApplication::activeModalWidget(); },
                   [&](QWidget* box) {
                       for (const QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
                           buttons.append(button->text());
                       }
                   });
        show(&open_window(), QStringLiteral("Título"), QStringLiteral("Mensaje"));
        // Compares the full list, so the box must have this one button and no other.
        EXPECT_EQ(buttons, QStringList{QStringLiteral("Aceptar")});
    }
}

// One dialog of the app and its expected words. The pointer in open also tells the tests which
// dialog they deal with, where a file chooser and a folder chooser must differ. The & in
// accept_button is part of the button's text.
struct FileDialogCase {
    const char* name;
    QString (*open)(QWidget*);
    QString title;
    QString accept_button;
};

void PrintTo(const FileDialogCase& c, std::ostream* out) {
    *out << c.name;
}

// The base already derives from testing::Test, so just the parameter interface is added.
// TestWithParam would bring in a second Test base.
class SpanishFileDialogTest : public SpanishTranslationTest, public ::testing::WithParamInterface<FileDialogCase> {};

TEST_P(SpanishFileDialogTest, QtsOwnDialogReadsInSpanish) {
    const FileDialogCase& c = GetParam();
    // Filled by the lambda while c.open() blocks. It starts as false, so a dialog that never
    // appears fails the test too.
    bool widget_dialog = false;
    QStringList words;
    when_shown([] { return QApplication::activeModalWidget(); },
               [&](QWidget* dialog) {
                   // Qt's own dialog, built of widgets, as where the desktop offers no dialog of its own.
                   widget_dialog =
                       qobject_cast<QFileDialog*>(dialog) != nullptr && dialog->findChild<QTreeView*>() != nullptr;
                   // The words are copied while the dialog exists; after c.open() returns it may
                   // not.
                   words = words_of(dialog);
               });
    c.open(&open_window());

    EXPECT_TRUE(widget_dialog);
    EXPECT_EQ(words.first(), c.title);
    // QStringList::contains compares entire entries, so each text has to match in full, access key
    // included.
    for (const QString& expected :
         {c.accept_button, QStringLiteral("Cancelar"), QStringLiteral("Ver en:"), QStringLiteral("Atrás"),
          QStringLiteral("Carpeta superior"), QStringLiteral("Crear nueva carpeta"), QStringLiteral("Vista detallada"),
          QStringLiteral("Nombre"), QStringLiteral("Tamaño"), QStringLiteral("Última modificación"),
          QStringLiteral("Mostrar los arc&hivos ocultos")}) {
        EXPECT_TRUE(words.contains(expected))
            << expected.toStdString() << " is not among: " << ::testing::PrintToString(words);
    }
    // The opposite check: a text left untranslated would appear under its English source. "Open"
    // and "&Open" are both listed because a whole-entry comparison sees them as different.
    for (const char* english : {"Open", "&Open", "&Choose", "Cancel", "Look in:", "Back", "Forward", "Parent Directory",
                                "Create New Folder", "List View", "Detail View", "File &name:", "Files of type:",
                                "Directory:", "All Files (*)", "Name", "Size", "Type", "Date Modified"}) {
        EXPECT_FALSE(words.contains(QLatin1String(english))) << english;
    }
    // The app says "archivo" and "carpeta", never "fichero" or "directorio".
    for (const QString& word : words) {
        // Searches for stems inside each word, so "fichero", "Ficheros" and "directorios" are all
        // caught, whatever their case.
        EXPECT_FALSE(word.contains(QStringLiteral("ficher"), Qt::CaseInsensitive)) << word.toStdString();
        EXPECT_FALSE(word.contains(QStringLiteral("directori"), Qt::CaseInsensitive)) << word.toStdString();
    }
}

// Opens the dialog on a folder with known contents, reads the rows from the model behind the view,
// then measures the columns. Everything is gathered inside the lambda while the dialog blocks and
// is compared after it closes, apart from the waits.
TEST_P(SpanishFileDialogTest, TypesAndDatesReadInSpanishUnderHeadersThatShowWhole) {
    const FileDialogCase& c = GetParam();
    const fs::path shown_folder = DOWNLOADS_PATH / "shown";
    fs::create_directories(shown_folder / "fotos");
    { std::ofstream(shown_folder / "playa.png").close(); }
    // A fixed local time, so the expected date text does not depend on the day of the run. It goes
    // to the files as seconds since the epoch and comes back as local time in the dialog.
    const QDateTime modified(QDate(2024, 12, 15), QTime(10, 30));
    const auto file_time = std::chrono::system_clock::from_time_t(modified.toSecsSinceEpoch());
    test_support::set_modified(shown_folder / "fotos", file_time);
    test_support::set_modified(shown_folder / "playa.png", file_time);
    const QString spanish_date = QLocale(QLocale::Spanish, QLocale::Spain).toString(modified, QLocale::ShortFormat);
    // Checks the expected text itself first. If Qt's locale data wrote the date in another way,
    // the test would stop here and not at a confusing difference between rows.
    ASSERT_EQ(spanish_date, QStringLiteral("15/12/24 10:30"));

    QStringList rows;
    QStringList cut_headers;
    when_shown([] { return QApplication::activeModalWidget(); },
               [&](QWidget* dialog) {
                   auto* files = qobject_cast<QFileDialog*>(dialog);
                   auto* view = dialog->findChild<QTreeView*>();
                   // A fatal check inside a lambda leaves just the lambda. The test body goes on,
                   // and the comparison of rows then fails because the list is still empty.
                   ASSERT_TRUE(files != nullptr && view != nullptr);
                   // Going through UTF-16 converts the path without depending on the system's
                   // narrow encoding.
                   files->setDirectory(QString::fromStdU16String(shown_folder.u16string()));
                   const QAbstractItemModel* model = view->model();
                   const auto row_count = [&] { return model->rowCount(view->rootIndex()); };
                   // The file chooser lists the folder and the picture; the folder chooser lists
                   // the folder alone.
                   const int expected_rows = c.open == &file_dialog::get_open_file_name ? 2 : 1;
                   // The file model fills in the background, and a row can be there before its
                   // details. So this waits for the number of rows and also for the date, column
                   // 3, of the last one.
                   ASSERT_TRUE(test_support::wait_until([&] {
                       return row_count() == expected_rows &&
                              !model->index(expected_rows - 1, 3, view->rootIndex()).data().toString().isEmpty();
                   }));
                   for (int row = 0; row < row_count(); ++row) {
                       QStringList cells;
                       // Name, type and date. Column 1, the size, is left out.
                       for (const int column : {0, 2, 3}) {
                           cells.append(model->index(row, column, view->rootIndex()).data().toString());
                       }
                       rows.append(cells.join(QStringLiteral(" | ")));
                   }
                   const QHeaderView* header = view->header();
                   // QTreeView makes sizeHintForColumn protected, while QAbstractItemView has it
                   // public. Calling through the base pointer compiles and, the function being
                   // virtual, still runs the tree view's version.
                   const QAbstractItemView* items = view;
                   // What the columns show is whole too, the names aside (Qt cuts those in their middle), once the
                   // rows that arrived have been fitted.
                   const auto contents_fit = [&] {
                       // Starts at 1 to pass over the name column.
                       for (int section = 1; section < header->count(); ++section) {
                           if (header->sectionSize(section) < items->sizeHintForColumn(section)) {
                               return false;
                           }
                       }
                       return true;
                   };
                   // The columns are fitted some time after the rows arrive, so a single look
                   // could come too early. If the wait runs out, the loop below still names the
                   // columns that are too narrow.
                   EXPECT_TRUE(test_support::wait_until(contents_fit));
                   for (int section = 0; section < header->count(); ++section) {
                       // Each header must fit its own title; from the second column on, the cells
                       // must fit as well.
                       if (header->sectionSize(section) < header->sectionSizeHint(section) ||
                           (section > 0 && header->sectionSize(section) < items->sizeHintForColumn(section))) {
                           cut_headers.append(model->headerData(section, Qt::Horizontal).toString());
                       }
                   }
                   // Columns can each be wide enough and still add up to more than the view, which
                   // would hide the last ones behind a horizontal scroll.
                   if (header->length() > view->viewport()->width()) {
                       cut_headers.append(QStringLiteral("(wider than the view)"));
                   }
               });
    c.open(&open_window());

    // Folders come before files, so "fotos" is the first row in both dialogs and "playa.png"
    // follows in the file chooser.
    QStringList expected{QStringLiteral("fotos | Carpeta | ") + spanish_date};
    if (c.open == &file_dialog::get_open_file_name) {
        expected.append(QStringLiteral("playa.png | imagen PNG | ") + spanish_date);
    }
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(cut_headers.isEmpty()) << cut_headers.join(QStringLiteral(", ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, SpanishFileDialogTest,
    ::testing::Values(FileDialogCase{"open_file", &file_dialog::get_open_file_name, QStringLiteral("Abrir"),
                                     QStringLiteral("&Abrir")},
                      FileDialogCase{"folder", &file_dialog::get_existing_directory, QStringLiteral("Buscar carpeta"),
                                     QStringLiteral("&Seleccionar")}),
    [](const ::testing::TestParamInfo<FileDialogCase>& info) { return std::string(info.param.name); });

// The app's locale is Spanish, as the test main installs it like the app does, yet its own sizes keep their
// decimal point.
TEST_F(SpanishTranslationTest, SizesKeepTheirDecimalPointInASpanishLocale) {
    ASSERT_EQ(QLocale().toString(4.77), QStringLiteral("4,77"));  // the locale is in force
    { std::ofstream(DOWNLOADS_PATH / "old.iso").close(); }
    // Sets the length without writing the contents. 5,000,000 / 1,048,576 = 4.768, shown as 4.77.
    // Size and age are set before the window opens, since the status text is read right after
    // that.
    fs::resize_file(DOWNLOADS_PATH / "old.iso", 5'000'000);
    fs::last_write_time(DOWNLOADS_PATH / "old.iso", fs::file_time_type::clock::now() - std::chrono::days{40});

    auto* downloads = open_window().findChild<QWidget*>(QStringLiteral("downloads_view"));
    ASSERT_NE(downloads, nullptr);
    EXPECT_EQ(downloads->findChild<QLabel*>(QStringLiteral("status_label"))->text(),
              QStringLiteral("Estado: 1 elementos · 4.77 MB"));
    // 1,000,000 - 874,000 = 126,000 bytes, and 126,000 / 1,048,576 = 0.1202, shown as 0.12.
    EXPECT_EQ(megabytes_text::saved(1'000'000, 874'000), QStringLiteral("0.12"));
    // No padding to two decimals: 0.5 stays "0.5" and does not become "0.50".
    EXPECT_EQ(megabytes_text::shortest(0.5), QStringLiteral("0.5"));
}

}  // namespace
}  // namespace tarvelo
