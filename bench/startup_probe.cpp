// SPDX-License-Identifier: GPL-3.0-or-later
// The app's start-up, from launch to the first painted window.
#include <QApplication>

#include "app/gui/main_window.h"
#include "first_paint_exit.h"

int main(int /*argc*/, char** argv) {
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    tarvelo::MainWindow window;
    FirstPaintExit exit_on_paint;
    window.installEventFilter(&exit_on_paint);
    window.show();
    return QApplication::exec();
}
