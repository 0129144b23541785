// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdlib>

#include <QEvent>
#include <QObject>

// Ends the process as soon as the watched window has painted once: a start-up measured from outside then
// runs from launch to the first shown window.
class FirstPaintExit : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            std::_Exit(0);
        }
        return QObject::eventFilter(watched, event);
    }
};
