#include "app/gui/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tarvelo {

void post_to_ui_thread(std::function<void()> call) {
    // The application object lives as long as the event loop, unlike any one widget.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

}  // namespace tarvelo
