// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "app/gui/command_line.h"
#include "app/gui/graphical_session.h"
#include "app/gui/main_window.h"
#include "app/gui/spanish_translation.h"

int main(int argc, char** argv) {
    if (const auto status = tarvelo::command_line::answer_on_console(argc, argv)) {
        return *status;
    }

    // Apart from --help and --version the app takes no arguments: Qt sees only the program's name.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    const std::unique_ptr<QApplication> app = tarvelo::graphical_session::open(qt_argc, qt_argv);
    tarvelo::spanish_translation::install(*app);

    tarvelo::MainWindow window;
    window.show();
    const int status = QApplication::exec();

    // A clean may still be running on its worker thread: it is abandoned, not awaited, and nothing is torn
    // down under it.
    std::_Exit(status);
}
