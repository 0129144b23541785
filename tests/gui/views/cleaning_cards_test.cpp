// SPDX-License-Identifier: GPL-3.0-or-later
// What the two cleaning cards do alike: a click that finds nothing to delete, and the hand-off of their
// deletion to a worker thread.
#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/controllers/downloads_controller.h"
#include "app/gui/card_worker_p.h"
#include "app/gui/colours.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/info_dialog.h"
#include "app/gui/views/downloads_view.h"
#include "app/gui/views/trash_view.h"
#include "support/card_under_test.h"
#include "support/cards_trash.h"
#include "support/gui_helpers.h"
#include "support/temp_folder.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using downloads_controller::DOWNLOADS_PATH;
using test_support::flush_deletions;
using test_support::message_of;
using test_support::text_colour;
using test_support::wait_until;

// Drives the Trash and Downloads cards through their own buttons and dialogs, with a real trash or
// downloads folder behind them. A parameter picks the card and carries its texts, so one test body
// serves both; the fixture's helpers lay out files first and build the view afterwards, because
// the status line reflects what the view found. Deletions are confirmed in a dialog and run on a
// worker, so the tests wait for the button or the file system instead of reading results at once.
// A second suite covers clicks that end in an info dialog, with the folder sometimes changed after
// the view was built.
enum class Card { trash, downloads };

struct CleaningCard {
    const char* name;
    Card card;
    const char* idle_text;
    const char* busy_text;
    const char* start_error_message;      // when no worker thread can start
    // This is the text with the folder box already ticked on the Downloads card, so it counts the
    // old folder too.
    const char* status_with_old_entries;  // of build_with_old_entries
    const char* status_when_done;
};

// Where a deletion must have emptied folders, removed entries and kept others.
struct Deletion {
    // These folders must outlive the deletion with nothing in them: fs::is_empty throws when the
    // path itself is missing.
    std::vector<fs::path> emptied;
    std::vector<fs::path> gone;
    std::vector<fs::path> kept;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failure
// messages, where it would otherwise dump the bytes of the struct.
void PrintTo(const CleaningCard& c, std::ostream* out) {
    *out << c.name;
}

class CleaningCardTest : public test_support::CardUnderTestWithParam<CleaningCard> {
protected:
    void TearDown() override {
        // A test that replaced the thread start may stop early on a fatal failure, so the reset
        // sits here and not at the end of that test; otherwise the next test would inherit the
        // failing start.
        card_worker::_use_thread_start({});
        CardUnderTestWithParam::TearDown();
    }

    // Builds the card with one old entry to delete, and answers where that entry lies.
    fs::path build_with_one_old_entry() {
        // The entry must exist before build, which is when the view takes its first look at the
        // folder.
        if (GetParam().card == Card::trash) {
            trashed("a.txt");
            build<TrashView>();
            return trash_folder / "files/a.txt";
        }
        old_file("old.bin");
        build<DownloadsView>();
        return DOWNLOADS_PATH / "old.bin";
    }
    // Builds the card over old files and folders, and answers what its deletion must do; the Downloads card
    // gets its box ticked, so that its old folder goes too.
    Deletion build_with_old_entries() {
        if (GetParam().card == Card::trash) {
            trashed("a.txt", 100);
            // A null pointer here means that the trash in use can hold folders. The folder is then
            // written by hand as a pair, its content under files and its record under info, and
            // counts as one entry however deep it goes. Either branch therefore gives two entries
            // with a.txt, which is what status_with_old_entries expects.
            if (test_support::cards_trash_keeps_folders == nullptr) {
                test_support::write_file(trash_folder / "files/folder/deep/b.txt", 10);
                test_support::write_file(trash_folder / "info/folder.trashinfo", 64);
            } else {
                trashed("b.txt", 10);
            }
            build<TrashView>();
            // Both halves of the trash must be emptied: a record left in info would be as wrong as
            // a file left in files.
            return {{trash_folder / "files", trash_folder / "info"}, {}, {}};
        }
        old_file("old.bin", 100);
        old_folder("old-folder", 10);
        // A file written just now is too young to delete, so it shows that the deletion goes by
        // age and does not clear the whole folder.
        test_support::write_file(DOWNLOADS_PATH / "fresh.txt");
        build<DownloadsView>();
        // The box starts unticked and old folders are then left out; this click brings the count
        // from one to two before the test reads the status.
        QTest::mouseClick(checkbox(), Qt::LeftButton);
        return {{}, {DOWNLOADS_PATH / "old.bin", DOWNLOADS_PATH / "old-folder"}, {DOWNLOADS_PATH / "fresh.txt"}};
    }
    // The Downloads card's check box; the Trash card has none.
    QCheckBox* checkbox() const { return holder->findChild<QCheckBox*>(QStringLiteral("include_folders_checkbox")); }
    // Starts the deletion from the card's own button and its confirmation.
    void start_deletion() const {
        // The assertion ends only this helper, not the test that called it, which is why callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        ConfirmationDialog* dialog = confirm();
        ASSERT_NE(dialog, nullptr);
        click(dialog, QStringLiteral("action_button"));
    }
};

TEST_P(CleaningCardTest, DeletesOnAWorkerAndTheButtonComesBack) {
    const Deletion deletion = build_with_old_entries();
    EXPECT_EQ(status()->text(), QString::fromUtf8(GetParam().status_with_old_entries));

    ASSERT_NO_FATAL_FAILURE(start_deletion());
    // The busy state has to be read before wait_until runs the event loop, since handling the
    // worker's finish turns the button idle again.
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_EQ(button()->text(), QString::fromUtf8(GetParam().busy_text));
    EXPECT_EQ(status()->text(), QString::fromUtf8(GetParam().status_with_old_entries));
    if (const QCheckBox* box = checkbox()) {
        EXPECT_TRUE(box->isEnabled());  // only the button waits for the worker
    }

    // The button coming back is the sign that the finish was handled, so the final texts and the
    // folders are read after it.
    EXPECT_TRUE(wait_until([&] { return button()->isEnabled(); }));
    EXPECT_EQ(button()->text(), QString::fromUtf8(GetParam().idle_text));
    EXPECT_EQ(status()->text(), QString::fromUtf8(GetParam().status_when_done));
    EXPECT_EQ(text_colour(status()), colours::shown(colours::MUTED_TEXT));
    for (const fs::path& folder : deletion.emptied) {
        EXPECT_TRUE(fs::is_empty(folder)) << folder;
    }
    for (const fs::path& entry : deletion.gone) {
        EXPECT_FALSE(fs::exists(entry)) << entry;
    }
    for (const fs::path& entry : deletion.kept) {
        EXPECT_TRUE(fs::exists(entry)) << entry;
    }
}

TEST_P(CleaningCardTest, AThreadThatCannotStartBringsTheButtonBackAndShowsTheError) {
    // Stands in for the thread start and throws the error that std::thread itself throws when the
    // system has no thread to give. The body is never called, so nothing can be deleted in this
    // part of the test.
    card_worker::_use_thread_start([](const std::function<void()>& /*body*/) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const fs::path entry = build_with_one_old_entry();
    const QString status_before = status()->text();

    ASSERT_NO_FATAL_FAILURE(start_deletion());
    // Closed dialogs are deleted later, through the event loop; without this the confirmation
    // could still be found below.
    flush_deletions();
    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->text(), QString::fromUtf8(GetParam().idle_text));
    auto* error = open_dialog<InfoDialog>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(message_of(error), QString::fromUtf8(GetParam().start_error_message));
    EXPECT_TRUE(error->isModal());
    // The failed start must leave both the status line and the entry as they were, so that the
    // user can simply try again.
    EXPECT_EQ(status()->text(), status_before);
    EXPECT_TRUE(fs::exists(entry));

    // Once the system gives threads again, the same card deletes as usual.
    card_worker::_use_thread_start({});
    // The error dialog is modal, so it is dismissed before the button is clicked a second time.
    click(error, QStringLiteral("accept_button"));
    flush_deletions();
    ASSERT_NO_FATAL_FAILURE(start_deletion());
    EXPECT_TRUE(wait_until([&] { return button()->isEnabled(); }));
    EXPECT_FALSE(fs::exists(entry));
}

TEST_P(CleaningCardTest, FinishArrivingAfterTheCardIsGoneIsDropped) {
    const fs::path entry = build_with_one_old_entry();
    ASSERT_NO_FATAL_FAILURE(start_deletion());
    // Destroys the card straight after the start, while its worker may still be deleting. The
    // deletion must complete without the card, and the finish that arrives later must not touch
    // it.
    holder.reset();
    EXPECT_TRUE(wait_until([&] { return !fs::exists(entry); }));
    QTest::qWait(50);  // the posted finish runs against a card that no longer exists
}

// Both cards show two entries: the Downloads one counts old.bin with 100 bytes and old-folder with
// 10, and those 110 bytes round to 0.0 MB. The last argument turns the name into the test's
// suffix, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    BothCards, CleaningCardTest,
    ::testing::Values(CleaningCard{"Trash", Card::trash, "Vaciar papelera", "Vaciando...",
                                   "No se pudo iniciar el vaciado de la papelera.", "Estado: 2 elementos",
                                   "Estado: papelera vacía"},
                      CleaningCard{"Downloads", Card::downloads, "Limpiar descargas", "Limpiando...",
                                   "No se pudo iniciar la limpieza de la carpeta Descargas.",
                                   "Estado: 2 elementos · 0.0 MB", "Estado: nada que limpiar"}),
    [](const ::testing::TestParamInfo<CleaningCard>& info) { return std::string(info.param.name); });

enum class Situation { trash_unreadable, trash_emptied_elsewhere, downloads_missing, downloads_nothing_old };

// A click that finds nothing to delete: the card's info dialog, and the status line as it was.
struct InfoCase {
    const char* name;
    Situation situation;
    const char* status;
    QColor colour;
    const char* title;
    const char* message;
};

void PrintTo(const InfoCase& c, std::ostream* out) {
    *out << c.name;
}

// Shares the card helpers with the suite above but never reaches a deletion, so it needs no thread
// start to be restored.
class NothingToDeleteTest : public test_support::CardUnderTestWithParam<InfoCase> {
protected:
    // Builds the card, then changes what it looks at behind its back where the case says so.
    void build_in_situation() {
        // The order of build and damage decides the status line. Damage after build leaves the old
        // count standing, such as "1 elementos" over a trash that is already gone, while a
        // downloads folder removed before build gives the error text from the start.
        switch (GetParam().situation) {
            case Situation::trash_unreadable:
                trashed("a.txt");
                trashed("b.txt");
                build<TrashView>();
                break_trash();
                break;
            case Situation::trash_emptied_elsewhere:
                trashed("a.txt");
                build<TrashView>();
                fs::remove_all(trash_folder);
                break;
            case Situation::downloads_missing:
                fs::remove_all(DOWNLOADS_PATH);
                build<DownloadsView>();
                break;
            case Situation::downloads_nothing_old:
                test_support::write_file(DOWNLOADS_PATH / "fresh.txt", 10);
                build<DownloadsView>();
                break;
        }
    }
};

TEST_P(NothingToDeleteTest, ClickOpensTheInfoDialogAndLeavesTheStatusLine) {
    // The pointer doubles as the reason for the skip; it is null where damage done after build can
    // be noticed.
    if (GetParam().situation == Situation::trash_unreadable && test_support::cards_trash_hides_later_damage) {
        GTEST_SKIP() << test_support::cards_trash_hides_later_damage;
    }
    build_in_situation();
    EXPECT_EQ(status()->text(), QString::fromUtf8(GetParam().status));
    EXPECT_EQ(text_colour(status()), GetParam().colour);

    QTest::mouseClick(button(), Qt::LeftButton);
    auto* dialog = open_dialog<InfoDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(GetParam().title));
    EXPECT_EQ(message_of(dialog), QString::fromUtf8(GetParam().message));
    EXPECT_TRUE(dialog->isModal());
    // With nothing to delete there must be nothing to confirm either.
    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);
    EXPECT_EQ(status()->text(), QString::fromUtf8(GetParam().status));  // a click never changes it
    EXPECT_EQ(text_colour(status()), GetParam().colour);

    click(dialog, QStringLiteral("accept_button"));
    flush_deletions();
    EXPECT_EQ(open_dialog<InfoDialog>(), nullptr);
    EXPECT_EQ(status()->text(), QString::fromUtf8(GetParam().status));
}

// Red goes with a query that failed while building, muted with an empty result, and strong with a
// count, even one that has since become out of date.
const QColor red = colours::from_hex(colours::ERROR_RED);
const QColor muted = colours::shown(colours::MUTED_TEXT);
const QColor strong = colours::shown(colours::STRONG_TEXT);

// The first two cases keep the count taken at build time, two entries and one, although the click
// then finds an unreadable or a missing trash.
INSTANTIATE_TEST_SUITE_P(
    FourSituations, NothingToDeleteTest,
    ::testing::Values(InfoCase{"TrashQueryFails", Situation::trash_unreadable, "Estado: 2 elementos", strong, "Error",
                               "No se pudo consultar el estado de la papelera."},
                      InfoCase{"TrashEmptiedElsewhere", Situation::trash_emptied_elsewhere, "Estado: 1 elementos",
                               strong, "Papelera vacía", "La papelera ya está vacía."},
                      InfoCase{"DownloadsFolderMissing", Situation::downloads_missing, "Estado: error al consultar",
                               red, "Error", "No se pudo consultar el estado de la carpeta Descargas."},
                      InfoCase{"NothingOldInDownloads", Situation::downloads_nothing_old, "Estado: nada que limpiar",
                               muted, "Nada que limpiar", "No hay archivos o carpetas antiguas que eliminar."}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelo
