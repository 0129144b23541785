// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/ui_thread.h"

#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

namespace tarvelo::ui_thread {

void post(std::function<void()> call) {
    // A queued call on the application object runs in the thread that owns it, the UI thread; Qt keeps the
    // calls posted to one object in the order they were posted.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

}  // namespace tarvelo::ui_thread
