// SPDX-License-Identifier: GPL-3.0-or-later
// Where the file and folder dialogs open: never in the working directory, which is the installation folder when the
// app is started from the Start menu. The suite runs in a home of its own (gui_test_main.cpp).
#include "app/gui/file_dialog.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "support/gui_helpers.h"
#include "support/temp_folder.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;

QString as_text(const fs::path& path) {
    return QDir::cleanPath(QString::fromStdU16String(path.generic_u16string()));
}

struct DialogCase {
    const char* name;
    QString (*open)(QWidget*);
};

void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

class FileDialogStartTest : public testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override {
        working = QDir::currentPath();
        // The folder that a shortcut of the Start menu starts the app in.
        fs::create_directories(installation / "Tarvelo");
        ASSERT_TRUE(QDir::setCurrent(as_text(installation / "Tarvelo")));
        pictures = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        window.show();
    }
    void TearDown() override {
        QDir::setCurrent(working);
        if (made_pictures) {
            QDir(pictures).removeRecursively();
        }
    }

    // Where the first dialog of a run opens: the pictures folder when there is one, else the home.
    QString first_folder() const { return QFileInfo(pictures).isDir() ? pictures : QDir::cleanPath(QDir::homePath()); }

    // The folder that the dialog shows as it opens; `act` then runs on it before it is closed.
    QString opened_in(const std::function<void(QFileDialog*)>& act = {}) {
        QString shown;
        test_support::when_shown([] { return QApplication::activeModalWidget(); },
                                 [&](QWidget* dialog) {
                                     auto* files = qobject_cast<QFileDialog*>(dialog);
                                     ASSERT_NE(files, nullptr);
                                     shown = QDir::cleanPath(files->directory().absolutePath());
                                     if (act) {
                                         act(files);
                                     }
                                 });
        GetParam().open(&window);
        return shown;
    }

    test_support::TempFolder installation;
    QString working;
    QString pictures;
    bool made_pictures = false;
    QWidget window;
};

TEST_P(FileDialogStartTest, OpensWhereTheSystemKeepsPicturesNeverInTheWorkingDirectory) {
    const QString opened = opened_in();
    EXPECT_EQ(opened, first_folder());
    EXPECT_NE(opened, as_text(installation / "Tarvelo"));
}

// The suite's home has no pictures folder of its own at first: the dialog opens in the home, and in the pictures
// folder once there is one. (Windows' pictures folder is the system's, which the tests leave alone.)
TEST_P(FileDialogStartTest, OpensInThePicturesFolderOnceThereIsOne) {
    if (!pictures.startsWith(QDir::cleanPath(QDir::homePath()) + QLatin1Char('/')) || QFileInfo::exists(pictures)) {
        GTEST_SKIP() << "the pictures folder is not one that the suite's own home lacks: " << pictures.toStdString();
    }
    EXPECT_EQ(opened_in(), QDir::cleanPath(QDir::homePath()));
    made_pictures = QDir().mkpath(pictures);
    ASSERT_TRUE(made_pictures);
    EXPECT_EQ(opened_in(), pictures);
}

// After a pick, the next dialog opens where it was made; once that folder is gone, where a first one would.
TEST_P(FileDialogStartTest, ALaterDialogOpensWhereTheLastPickWasMade) {
    test_support::TempFolder elsewhere;
    fs::create_directories(elsewhere / "viaje" / "fotos");
    { std::ofstream(elsewhere / "viaje" / "playa.png").close(); }
    const QString picked_in = as_text(elsewhere / "viaje");
    opened_in([&](QFileDialog* files) {
        files->setDirectory(picked_in);
        files->selectFile(files->fileMode() == QFileDialog::Directory ? QStringLiteral("fotos")
                                                                      : QStringLiteral("playa.png"));
        static_cast<QDialog*>(files)->accept();  // the dialog's own, as its button would
    });
    EXPECT_EQ(opened_in(), picked_in);

    fs::remove_all(elsewhere / "viaje");
    EXPECT_EQ(opened_in(), first_folder());
}

INSTANTIATE_TEST_SUITE_P(BothDialogs, FileDialogStartTest,
                         testing::Values(DialogCase{"OpenFile", &file_dialog::get_open_file_name},
                                         DialogCase{"Folder", &file_dialog::get_existing_directory}),
                         [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelo
