// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for the app's start-up: a minimal Qt Widgets window of the same size, launch to first paint.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "first_paint_exit.h"

int main(int /*argc*/, char** argv) {
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Reference"));
    window.setFixedSize(900, 600);
    window.setCentralWidget(new QLabel(QStringLiteral("Reference"), &window));
    FirstPaintExit exit_on_paint;
    window.installEventFilter(&exit_on_paint);
    window.show();
    return QApplication::exec();
}
