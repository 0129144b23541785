// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/gui_helpers.h"

#include <utility>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace tarvelo::test_support {

// Lets GUI tests inspect widgets and drive blocking dialogs by working with Qt's event loop.
// when_shown must be called before the blocking call, because its timer can tick only once that
// call runs its own loop.
QColor text_colour(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

QString message_of(const QDialog* dialog) {
    const auto* label = dialog->findChild<QLabel*>(QStringLiteral("message_label"));
    return label != nullptr ? label->text() : QString();
}

bool wait_until(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 5000);
}

void flush_deletions() {
    // A null receiver means the pending deletions of every object in this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The timer fires inside the blocking call's own event loop.
void when_shown(std::function<QWidget*()> find, std::function<void(QWidget*)> look) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, find = std::move(find), look = std::move(look)] {
        if (QWidget* shown = find()) {
            // Stopped before look runs, since look may spin the event loop and another tick would
            // call it again.
            timer->stop();
            timer->deleteLater();
            look(shown);
            shown->close();
        }
    });
    timer->start();
}

std::vector<QWidget*> tab_chain(QWidget* start) {
    std::vector<QWidget*> chain{start};
    // The focus chain is a ring, so coming back to start ends the walk; start itself is listed
    // whatever its focus policy.
    for (QWidget* widget = start->nextInFocusChain(); widget != start; widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisible() && widget->isEnabled()) {
            chain.push_back(widget);
        }
    }
    return chain;
}

}  // namespace tarvelo::test_support
