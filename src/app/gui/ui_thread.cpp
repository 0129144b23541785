// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/ui_thread.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace tarvelo::ui_thread {
namespace {

// The calls wait in a queue of our own, under a lock that ThreadSanitizer sees: a functor handed to Qt's queued
// calls is written on the worker and read on the UI thread across Qt's own lock, which the sanitizer cannot see.
// The UI thread is woken by a bare event, made under that lock and read only under it.
class Queue : public QObject {
public:
    Queue() : wake_type(static_cast<QEvent::Type>(QEvent::registerEventType())) {}

    void post(std::function<void()> call) {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(std::move(call));
        wake_locked();
    }

protected:
    // A wake-up runs the calls that were queued when it came, oldest first; those queued meanwhile wait for the
    // next one, so that the window's own events are never starved. While calls remain, a wake-up waits for them:
    // a call that opens a message box (a local event loop) leaves the calls behind it running in that loop, in
    // their order, as Qt's queued calls did.
    bool event(QEvent* event) override {
        std::size_t left = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (event->type() != wake_type) {
                return QObject::event(event);
            }
            woken = false;
            left = calls.size();
        }
        for (; left > 0; --left) {
            std::function<void()> call;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (calls.empty()) {
                    break;  // run already by a loop that the last call opened
                }
                call = std::move(calls.front());
                calls.pop_front();
                if (!calls.empty()) {
                    wake_locked();
                }
            }
            call();
        }
        return true;
    }

private:
    // One wake-up waits at a time: the queue itself keeps the order.
    void wake_locked() {
        if (!woken) {
            woken = true;
            QCoreApplication::postEvent(this, new QEvent(wake_type));
        }
    }

    const QEvent::Type wake_type;
    std::mutex mutex;
    std::deque<std::function<void()>> calls;
    bool woken = false;
};

// Made on the UI thread as the application starts, before any worker can post; never destroyed, since a worker
// left running at exit may still post.
Queue* queue = nullptr;

void make_queue() {
    queue = new Queue;
}

Q_COREAPP_STARTUP_FUNCTION(make_queue)

}  // namespace

void post(std::function<void()> call) {
    queue->post(std::move(call));
}

}  // namespace tarvelo::ui_thread
