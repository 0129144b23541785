// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/card_worker.h"

#include <system_error>
#include <thread>
#include <utility>

#include <QPointer>
#include <QPushButton>

#include "app/gui/card_worker_p.h"
#include "app/gui/ui_thread.h"

namespace tarvelo::card_worker {
namespace {

void start_detached(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}

// Set only by tests, before any worker starts.
ThreadStart& thread_start() {
    static ThreadStart start = start_detached;
    return start;
}

void set_busy(QPushButton* button, const QString& text, bool busy) {
    button->setEnabled(!busy);
    button->setText(text);
}

}  // namespace

bool start(QObject* card, QPushButton* button, const ButtonTexts& texts, std::function<void()> work,
           std::function<void()> finish) {
    set_busy(button, texts.busy, true);
    // Built here on the UI thread and only carried by the worker: the card may be gone when it runs.
    std::function<void()> back_on_ui_thread = [card = QPointer<QObject>(card), button = QPointer<QPushButton>(button),
                                               idle = texts.idle, finish = std::move(finish)] {
        if (card && button) {
            set_busy(button, idle, false);
            finish();
        }
    };
    try {
        thread_start()([work = std::move(work), back = std::move(back_on_ui_thread)]() mutable {
            work();
            post_to_ui_thread(std::move(back));
        });
    } catch (const std::system_error&) {
        // The system refuses another thread: nothing ran, so the card stays as it was before the click.
        set_busy(button, texts.idle, false);
        return false;
    }
    return true;
}

void _use_thread_start(ThreadStart start) {
    thread_start() = start ? std::move(start) : ThreadStart(start_detached);
}

}  // namespace tarvelo::card_worker
