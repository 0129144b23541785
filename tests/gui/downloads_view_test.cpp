/*
 * Drives the Downloads card against a real folder: a test fills DOWNLOADS_PATH with entries of
 * chosen size and age, builds the card, clicks its controls, and reads the labels, the dialogs and
 * the disk. The entries usually come before build(), because the status line is read straight
 * after it. Confirming a clean hands the deletion to a worker, so those tests wait with the event
 * loop running before they look at the result. `holder` owns the card and, through it, the
 * dialogs, so resetting it is how a test makes the card disappear.
 */
#include "app/gui/views/downloads_view.h"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/controllers/downloads_controller.h"
#include "app/gui/colours.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/info_dialog.h"
#include "gui/gui_test_helpers.h"
#include "support/temp_folder.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using downloads_controller::DOWNLOADS_PATH;
using testing::flush_deletions;
using testing::message_of;
using testing::text_colour;
using testing::wait_until;

constexpr std::uintmax_t megabyte = 1 << 20;

const QColor red = colours::from_hex(colours::ERROR_RED);
const QColor muted = colours::shown(colours::MUTED_TEXT);
const QColor strong = colours::shown(colours::STRONG_TEXT);

class DownloadsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT leaves SetUp() before the recursive delete below, and GoogleTest then
        // skips the test body, so nothing is removed when the variable is unset.
        ASSERT_NE(std::getenv("TARVELO_TEST_HOME"), nullptr);
        fs::remove_all(DOWNLOADS_PATH);
        fs::create_directory(DOWNLOADS_PATH);
    }
    void TearDown() override {
        // The card goes first, so that deletions it leaves pending are carried out by the flush.
        holder.reset();
        flush_deletions();
    }

    static void old_file(const char* name, std::uintmax_t size = 0) {
        testing::write_file(DOWNLOADS_PATH / name, size);
        // Set after the write, which would otherwise leave the present time on the file. Forty
        // days lies past the 30 that the card's message names.
        testing::set_modified(DOWNLOADS_PATH / name, system_clock::now() - days{40});
    }
    static void old_folder(const char* name, std::uintmax_t size) {
        testing::write_file(DOWNLOADS_PATH / name / "inside.bin", size);
        // Creating the inner file renews the folder's own time, so the whole tree is aged only
        // once it is complete.
        testing::set_tree_modified(DOWNLOADS_PATH / name, system_clock::now() - days{40});
    }

    // A second call replaces the holder and destroys the earlier card with its dialogs, so
    // pointers to them must not be kept across calls. The returned view belongs to the holder.
    DownloadsView* build() {
        holder = std::make_unique<QWidget>();
        auto* view = new DownloadsView(holder.get());
        holder->show();
        return view;
    }
    QLabel* status() const { return holder->findChild<QLabel*>(QStringLiteral("status_label")); }
    QPushButton* button() const { return holder->findChild<QPushButton*>(QStringLiteral("clean_button")); }
    QCheckBox* checkbox() const { return holder->findChild<QCheckBox*>(QStringLiteral("include_folders_checkbox")); }
    template <typename Dialog>
    Dialog* open_dialog() const {
        // Finds a dialog that is closed but not yet deleted as well, so flush_deletions() must
        // come before a check that none is left or a search for the next one.
        return holder->findChild<Dialog*>();
    }

    std::unique_ptr<QWidget> holder;
};

TEST_F(DownloadsViewTest, StatusLineShowsCountAndSizeInTheirColours) {
    struct Case {
        std::uintmax_t bytes;
        const char* text;
    };
    // Sizes are divided by 1,048,576: 5,000,000 bytes give 4.768, shown as 4.77, and 13,107,200
    // give exactly 12.5. A whole number still keeps one decimal, as in 100.0.
    for (const Case& c :
         {Case{0, "Estado: 1 elementos · 0.0 MB"}, Case{25 * megabyte / 2, "Estado: 1 elementos · 12.5 MB"},
          Case{5'000'000, "Estado: 1 elementos · 4.77 MB"}, Case{100 * megabyte, "Estado: 1 elementos · 100.0 MB"}}) {
        SCOPED_TRACE(c.text);
        fs::remove_all(DOWNLOADS_PATH / "file");
        old_file("file", c.bytes);
        build();
        EXPECT_EQ(status()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(text_colour(status()), strong);
    }
}

TEST_F(DownloadsViewTest, MissingFolderShowsTheErrorAndOffersNoConfirmation) {
    // SetUp() made the folder, so it is taken away again: a missing folder must read as an error,
    // not as an empty one.
    fs::remove_all(DOWNLOADS_PATH);
    build();
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: error al consultar"));
    EXPECT_EQ(text_colour(status()), red);

    QTest::mouseClick(button(), Qt::LeftButton);
    // The dialog can be looked up at once because the click returns while it is still open.
    auto* dialog = open_dialog<InfoDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(message_of(dialog), QStringLiteral("No se pudo consultar el estado de la carpeta Descargas."));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(open_dialog<ConfirmationDialog>(), nullptr);
}

TEST_F(DownloadsViewTest, NothingOldShowsNothingToCleanAndItsDialog) {
    testing::write_file(DOWNLOADS_PATH / "fresh.txt", 10);
    build();
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: nada que limpiar"));
    EXPECT_EQ(text_colour(status()), muted);

    QTest::mouseClick(button(), Qt::LeftButton);
    auto* dialog = open_dialog<InfoDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Nada que limpiar"));
    EXPECT_EQ(message_of(dialog), QStringLiteral("No hay archivos o carpetas antiguas que eliminar."));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("accept_button")), Qt::LeftButton);
    flush_deletions();
    EXPECT_EQ(open_dialog<InfoDialog>(), nullptr);
}

TEST_F(DownloadsViewTest, TogglingTheBoxRecomputesTheStatusWithAndWithoutFolders) {
    old_file("old.bin", megabyte);
    old_folder("old-folder", megabyte / 2);
    build();
    // The aged folder is left out while the box is clear. Ticking it adds one element, however
    // many files the folder holds, and its half megabyte: 1.0 + 0.5 = 1.5.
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
    build();

    QTest::mouseClick(button(), Qt::LeftButton);
    auto* dialog = open_dialog<ConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirmación"));
    EXPECT_EQ(dialog->size(), QSize(440, 220));
    EXPECT_EQ(message_of(dialog),
              QStringLiteral("Se eliminarán 1 elementos con más de 30 días.\n\nEsta acción no se puede deshacer."));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancel_button")), Qt::LeftButton);
    // Removes the first dialog, so that the next search cannot return it in place of the new one.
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
    // The folder's 10 bytes are far below a tenth of a megabyte, so two elements still show 0.0
    // MB.
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: 2 elementos · 0.0 MB"));
}

TEST_F(DownloadsViewTest, EliminarCleansOnAWorkerAndTheButtonComesBack) {
    old_file("old.bin", 100);
    old_folder("old-folder", 10);
    testing::write_file(DOWNLOADS_PATH / "fresh.txt");
    build();
    QTest::mouseClick(checkbox(), Qt::LeftButton);

    QTest::mouseClick(button(), Qt::LeftButton);
    auto* dialog = open_dialog<ConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("action_button")), Qt::LeftButton);

    // Holds even if the worker is already done, because the button is given back by a call that
    // waits for the event loop, which first runs again in wait_until().
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_EQ(button()->text(), QStringLiteral("Limpiando..."));
    EXPECT_TRUE(checkbox()->isEnabled());
    EXPECT_TRUE(wait_until([&] { return button()->isEnabled(); }));
    EXPECT_EQ(button()->text(), QStringLiteral("Limpiar descargas"));
    // Read without another wait, so the card must have refreshed its status by the time the button
    // is seen enabled.
    EXPECT_EQ(status()->text(), QStringLiteral("Estado: nada que limpiar"));
    EXPECT_EQ(text_colour(status()), muted);
    EXPECT_FALSE(fs::exists(DOWNLOADS_PATH / "old.bin"));
    EXPECT_FALSE(fs::exists(DOWNLOADS_PATH / "old-folder"));
    EXPECT_TRUE(fs::exists(DOWNLOADS_PATH / "fresh.txt"));
}

TEST_F(DownloadsViewTest, FinishArrivingAfterTheCardIsGoneIsDropped) {
    old_file("old.bin");
    build();
    QTest::mouseClick(button(), Qt::LeftButton);
    auto* dialog = open_dialog<ConfirmationDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("action_button")), Qt::LeftButton);
    // Destroys the card right after the worker was started, so the rest of the clean must not
    // depend on any widget.
    holder.reset();
    // The file's disappearance is the only sign of progress left, since there is no button to
    // watch any more.
    EXPECT_TRUE(wait_until([] { return !fs::exists(DOWNLOADS_PATH / "old.bin"); }));
    // There is nothing to compare here: the test passes if handling the late call does not crash.
    QTest::qWait(50);  // the posted finish runs against a card that no longer exists
}

}  // namespace
}  // namespace tarvelo
