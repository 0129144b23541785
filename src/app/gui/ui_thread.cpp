// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/ui_thread.h"

#include <deque>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace tarvelo::ui_thread {
namespace {

// Calls wait in a queue of our own, guarded by a standard mutex, and Qt only carries a bare wake-up
// event. So the hand-over of each call from its worker to the UI thread goes through a lock that
// thread checkers can see, whatever Qt does inside its own event queue.
std::mutex pending_mutex;
std::deque<std::function<void()>> pending_calls;

std::function<void()> take_next_call() {
    const std::lock_guard lock(pending_mutex);
    if (pending_calls.empty()) {
        return {};
    }
    std::function<void()> call = std::move(pending_calls.front());
    pending_calls.pop_front();
    return call;
}

class UiThreadMailbox : public QObject {
protected:
    // Each wake-up event runs one call; events and calls are both first in, first out.
    void customEvent(QEvent* /*wake_up*/) override {
        if (const std::function<void()> call = take_next_call()) {
            call();
        }
    }
};

QObject* mailbox() {
    // Made by whichever thread posts first, then handed to the UI thread, which runs its events.
    // It lives as long as the process: workers may post until the very end.
    static QObject* const box = [] {
        auto* created = new UiThreadMailbox;
        created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return box;
}

}  // namespace

void post(std::function<void()> call) {
    {
        const std::lock_guard lock(pending_mutex);
        pending_calls.push_back(std::move(call));
    }
    QCoreApplication::postEvent(mailbox(), new QEvent(QEvent::User));
}

}  // namespace tarvelo::ui_thread
