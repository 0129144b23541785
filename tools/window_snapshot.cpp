// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window offscreen and saves it as a PNG, to look at the layout without a display;
// with "bottom", scrolled to the last card.
//   window_snapshot OUTPUT.png [bottom]
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "app/gui/main_window.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: window_snapshot OUTPUT.png [bottom]\n", stderr);
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    tarvelo::MainWindow window;
    window.show();
    // Let every deferred layout pass run before the picture is taken.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    if (argc == 3) {
        QScrollBar* bar = window.findChild<QScrollArea*>()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
