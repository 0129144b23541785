/*
 * Drives the Trash card through real clicks against a real Trash folder on disk, inside a
 * temporary home. A test first puts the Trash in some state, then builds the card, which reads its
 * status line from that state, and may change the disk again before clicking the button. The click
 * looks at the Trash anew and opens either a confirmation or a notice, and confirming empties the
 * Trash on a worker that reports back through the event loop. So the order of disk changes,
 * build(), clicks and event processing decides what each check sees.
 */
#include "app/gui/views/trash_view.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include "app/gui/colours.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/info_dialog.h"
#include "app/utils/trash_freedesktop.h"
#include "gui/gui_test_helpers.h"
#include "support/temp_folder.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using testing::flush_deletions;
using testing::message_of;
using testing::text_colour;
using testing::wait_until;

const QColor red = colours::from_hex(colours::ERROR_RED);
const QColor muted = colours::shown(colours::MUTED_TEXT);
const QColor strong = colours::shown(colours::STRONG_TEXT);

// The card's Trash: the home trash of the suite's temporary home, as the card itself finds it.
class TrashViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp deletes a whole folder, so it first proves which one. This check also guards the
        // second getenv below, as a null pointer must not reach rfind. A fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_NE(std::getenv("TARVELO_TEST_HOME"), nullptr);
        const trash::TrashPlaces places = trash::current_places();
        ASSERT_TRUE(places.volume_tops.empty()) << "the suite must never reach a mounted volume";
        trash_folder = places.home_trash;
        // rfind with start position 0 can match just at the beginning, so a result of 0 means that
        // the path starts with the temporary home. This has to come before remove_all, which would
        // otherwise delete the Trash of whoever runs the suite.
        ASSERT_EQ(trash_folder.string().rfind(std::getenv("TARVELO_TEST_HOME"), 0), 0U);
        // Each test starts with no Trash folder at all, not with an empty one.
        fs::remove_all(trash_folder);
    }
    void TearDown() override {
        // Destroys the card and its dialogs, then lets the deletions that Qt has postponed take
        // place, so that none reaches the next test.
        holder.reset();
        flush_deletions();
    }

    // A trashed item is a pair: the item under files/ and a record of the same name plus
    // ".trashinfo" under info/. For "a.txt" these are files/a.txt and info/a.txt.trashinfo.
    void trashed(const std::string& name, std::uintmax_t size = 1) const {
        testing::write_file(trash_folder / "files" / name, size);
        testing::write_file(trash_folder / "info" / (name + ".trashinfo"), 64);
    }
    // A Trash that exists but cannot be read.
    void break_trash() const {
        fs::remove_all(trash_folder);
        // Puts a plain file where the folder should be, so the path exists but cannot be listed.
        testing::write_file(trash_folder);
    }

    // The holder owns the card, so the returned pointer lasts until the next build() or TearDown.
    // The Trash must be in its intended state before this call, and the finders below need it to
    // have run.
    TrashView* build() {
        holder = std::make_unique<QWidget>();
        auto* view = new TrashView(holder.get());
        holder->show();
        return view;
    }
    QLabel* status() const { return holder->findChild<QLabel*>(QStringLiteral("status_label")); }
    QPushButton* button() const { return holder->findChild<QPushButton*>(QStringLiteral("clean_button")); }
    // Finds a dialog below the holder or returns null. A closed dialog can still be found until
    // its postponed deletion has run, so tests call flush_deletions() before they expect null.
    template <typename Dialog>
    Dialog* open_dialog() const {
        return holder->findChild<Dialog*>();
    }
    // Gives null when the click led to something other than a confirmation, so callers check it
    // with ASSERT_NE before use.
    ConfirmationDialog* confirm() {
        QTest::mouseClick(button(), Qt::LeftButton);
        return open_dialog<ConfirmationDialog>();
    }

    fs::path trash_folder;
    // Parent of the card under test. Resetting it is how a test makes the card disappear.
    std::unique_ptr<QWidget> holder;
};

TEST_F(TrashViewTest, ShowsItsTitleDescriptionAndButton) {
    build();
    const auto labels = holder->findChildren<QLabel*>();
    // Fatal, because labels[0] is read next. The title is taken by its position, as the first
    // label found, while the other labels are looked up by name.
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

TEST_F(TrashViewTest, StatusLineShowsTheCountInItsColour) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* text;
        QColor colour;
    };
    const Case cases[] = {
        {"no Trash yet", [] {}, "Estado: papelera vacía", muted},
        {"an empty Trash", [&] { fs::create_directories(trash_folder / "files"); }, "Estado: papelera vacía", muted},
        {"one item, still plural", [&] { trashed("a.txt"); }, "Estado: 1 elementos", strong},
        {"a file and a folder",
         [&] {
             // The folder counts as one item and the file deep inside it is not counted: a.txt and
             // folder make 2.
             trashed("a.txt");
             testing::write_file(trash_folder / "files/folder/inside/b.txt");
         },
         "Estado: 2 elementos", strong},
        {"a Trash that cannot be read", [&] { break_trash(); }, "Estado: error al consultar", red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so each has to start again from no Trash. build() comes
        // after make() and replaces the previous case's card.
        fs::remove_all(trash_folder);
        c.make();
        build();
        EXPECT_EQ(status()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(text_colour(status()), c.colour);
    }
}

TEST_F(TrashViewTest, ClickWhileTheQueryFailsOpensErrorAndLeavesTheStatusLine) {
    trashed("a.txt");
    trashed("b.txt");
    build();
    // The Trash breaks after the card has read it, so just the click meets the error.
    break_trash();

    QTest::mouseClick(button(), Qt::LeftButton);
    auto* dialog = open_dialog<InfoDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(message_of(dialog), QStringLiteral("No se pudo consultar el estado de la papelera."));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);
    // The failed query must not touch the line: it keeps the count from build() and its normal
    // colour, not the red of a failed first reading.
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 2 elementos"));
    EXPECT_EQ(text_colour(status()), strong);
}

TEST_F(TrashViewTest, ClickAfterTheTrashWasEmptiedElsewhereSaysSoAndLeavesTheOldCount) {
    trashed("a.txt");
    build();
    // The card still shows 1 while the disk holds nothing. The click has to go by the disk.
    fs::remove_all(trash_folder);

    QTest::mouseClick(button(), Qt::LeftButton);
    auto* dialog = open_dialog<InfoDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Papelera vacía"));
    EXPECT_EQ(message_of(dialog), QStringLiteral("La papelera ya está vacía."));
    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 1 elementos"));

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("accept_button")), Qt::LeftButton);
    flush_deletions();
    EXPECT_EQ(open_dialog<InfoDialog>(), nullptr);
    // Closing the notice does not refresh the line either.
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 1 elementos"));
}

TEST_F(TrashViewTest, ConfirmationTakesTheFreshCountAndCancellingChangesNothing) {
    trashed("a.txt");
    build();
    trashed("b.txt");  // arrived after the status line was set

    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirmación"));
    EXPECT_EQ(dialog->size(), QSize(440, 200));
    EXPECT_EQ(dialog->layout()->contentsMargins().top(), 28);
    EXPECT_TRUE(dialog->isModal());
    // The status line read 1 when the card was built; the dialog says 2 because the click counts
    // again.
    EXPECT_EQ(message_of(dialog),
              QStringLiteral("Se eliminarán 2 elementos de la papelera.\n\nEsta acción no se puede deshacer."));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("action_button"))->text(), QStringLiteral("Vaciar"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("cancel_button"))->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 1 elementos"));  // a click never changes it
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancel_button")), Qt::LeftButton);
    flush_deletions();
    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);

    // Opens the dialog a second time, which also shows that cancelling left the button working.
    dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    dialog->close();  // the window's close control is the same as "Cancelar"
    flush_deletions();

    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);
    EXPECT_TRUE(fs::exists(trash_folder / "files/a.txt"));
    EXPECT_TRUE(fs::exists(trash_folder / "files/b.txt"));
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_EQ(button()->text(), QStringLiteral("Vaciar papelera"));
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 1 elementos"));
}

TEST_F(TrashViewTest, OneItemIsStatedInThePluralInTheConfirmation) {
    trashed("only.txt");
    build();
    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(message_of(dialog),
              QStringLiteral("Se eliminarán 1 elementos de la papelera.\n\nEsta acción no se puede deshacer."));
}

TEST_F(TrashViewTest, VaciarEmptiesTheTrashOnAWorkerAndTheButtonComesBack) {
    trashed("a.txt", 100);
    // Adds a folder with nested contents, so emptying has to go down into it. With its own info
    // file it is the second item, next to a.txt.
    testing::write_file(trash_folder / "files/folder/deep/b.txt", 10);
    testing::write_file(trash_folder / "info/folder.trashinfo", 64);
    build();
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 2 elementos"));

    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("action_button")), Qt::LeftButton);

    // No events are processed between the click and these three checks, so the worker's finish,
    // which arrives through the event loop, cannot have run yet, however fast the worker was. The
    // busy state can therefore be checked without a race.
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_EQ(button()->text(), QStringLiteral("Vaciando..."));
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 2 elementos"));
    // Waiting processes events and lets the finish through. The button coming back marks the end
    // of the run, so the final texts are checked after it.
    EXPECT_TRUE(wait_until([&] { return button()->isEnabled(); }));
    EXPECT_EQ(button()->text(), QStringLiteral("Vaciar papelera"));
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: papelera vacía"));
    EXPECT_EQ(text_colour(status()), muted);
    // The contents go but both folders stay.
    EXPECT_TRUE(fs::is_empty(trash_folder / "files"));
    EXPECT_TRUE(fs::is_empty(trash_folder / "info"));
}

TEST_F(TrashViewTest, AFailedEmptyingShowsNoMessageAndTheStatusIsFreshAfterIt) {
    trashed("a.txt");
    // info/ as a link: the item goes, its info file cannot, so the emptying fails.
    fs::rename(trash_folder / "info", trash_folder / "real-info");
    // The name info must be free before the link can take it, hence the rename first.
    fs::create_directory_symlink(trash_folder / "real-info", trash_folder / "info");
    build();

    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("action_button")), Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return button()->isEnabled(); }));
    flush_deletions();
    // Asking for the base class QDialog covers notices and confirmations at once. The closed
    // confirmation has to be flushed out first, or it could be found here.
    EXPECT_EQ(open_dialog<QDialog>(), nullptr);
    // The leftover info file is not counted: files/ is empty, so the line reads as an empty Trash
    // even though the run failed.
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: papelera vacía"));
    EXPECT_TRUE(fs::exists(trash_folder / "real-info/a.txt.trashinfo"));
}

TEST_F(TrashViewTest, FinishArrivingAfterTheCardIsGoneIsDropped) {
    trashed("a.txt");
    build();
    auto* dialog = confirm();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("action_button")), Qt::LeftButton);
    // Destroys the card straight after the click, with no events processed in between, so the
    // finish has not been delivered yet.
    holder.reset();
    // With no button left to watch, the disk shows the progress: the worker carries on without the
    // card and still removes the item.
    EXPECT_TRUE(wait_until([&] { return !fs::exists(trash_folder / "files/a.txt"); }));
    QTest::qWait(50);  // the posted finish runs against a card that no longer exists
}

}  // namespace
}  // namespace tarvelo
