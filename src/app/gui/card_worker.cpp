// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/card_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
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

// A disabled button cannot keep the keyboard focus: Qt would hand it on to the next control, and the scroll
// area would follow it there, or Space would tick a check box the user never chose. So while the button is
// busy the card holds the focus, where it stands, and hands it back when the button is idle again. The
// window's own focus widget counts, so that this holds while another window is active too.
// The card is named after its title; while busy, a screen reader hears what it is doing when it takes the focus.
void set_busy(QWidget* card, QPushButton* button, const QString& title, const QString& text) {
    card->setAccessibleName(QStringLiteral("%1: %2").arg(title, text));
    if (button->window()->focusWidget() == button) {
        card->setFocusPolicy(Qt::ClickFocus);
        card->setFocus(Qt::OtherFocusReason);
    }
    button->setEnabled(false);
    button->setText(text);
}

void set_idle(QWidget* card, QPushButton* button, const QString& title, const QString& text) {
    card->setAccessibleName(title);
    button->setEnabled(true);
    button->setText(text);
    if (card->window()->focusWidget() == card) {
        button->setFocus(Qt::OtherFocusReason);
    }
    card->setFocusPolicy(Qt::NoFocus);
}

// Eats the user's input, to every window, while it lives; a modal window that opens meanwhile (a box of another
// card's finish) takes its own. Closing a window is no input: the application can end meanwhile.
class InputDrop : public QObject {
public:
    InputDrop() {
        QCoreApplication::instance()->installEventFilter(this);
        ++living;
    }
    ~InputDrop() override {
        --living;
        QCoreApplication::instance()->removeEventFilter(this);
    }
    InputDrop(const InputDrop&) = delete;
    InputDrop& operator=(const InputDrop&) = delete;

protected:
    // Input goes to windows and widgets alone. The events of other objects are not even read: some are posted by
    // workers, and made there.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() && !watched->isWindowType()) {
            return false;
        }
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::TabletMove:
                return QApplication::activeModalWidget() == nullptr;
            default:
                return false;
        }
    }

public:
    // How many drops live, on the UI thread: one for each wait, nested waits included.
    static inline int living = 0;
};

// What the worker of run_waiting shares with the UI thread: touched on the UI thread alone, through posted calls.
struct Waiting {
    QPointer<QWidget> card;
    QPointer<QPushButton> button;
    QString title;
    QPointer<QEventLoop> loop;
    bool done = false;
};

// What the worker of run_waiting shares with the UI thread across threads: whether the application quits, and
// whether the work has ended.
struct Ending {
    std::atomic<bool> quitting{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
};

// How long an application that quits waits for the work to reach a point where it can be left.
constexpr std::chrono::seconds quitting_wait{30};

}  // namespace

BusyButton::BusyButton(QWidget* card, QPushButton* button, const ButtonTexts& texts)
    : card(card), button(button), title(card->accessibleName()), idle(texts.idle) {
    set_busy(card, button, title, texts.busy);
}

BusyButton::~BusyButton() {
    set_idle(card, button, title, idle);
}

bool start(QWidget* card, QPushButton* button, const ButtonTexts& texts, std::function<void()> work,
           std::function<void()> finish) {
    const QString title = card->accessibleName();
    set_busy(card, button, title, texts.busy);
    // Built here on the UI thread and only carried by the worker: the card may be gone when it runs.
    std::function<void()> back_on_ui_thread = [card = QPointer<QWidget>(card), button = QPointer<QPushButton>(button),
                                               title, idle = texts.idle, finish = std::move(finish)] {
        if (card && button) {
            set_idle(card, button, title, idle);
            finish();
        }
    };
    try {
        thread_start()([work = std::move(work), back = std::move(back_on_ui_thread)]() mutable {
            work();
            ui_thread::post(std::move(back));
        });
    } catch (const std::system_error&) {
        // The system refuses another thread: nothing ran, so the card stays as it was before the click.
        set_idle(card, button, title, texts.idle);
        return false;
    }
    return true;
}

bool run_waiting(QWidget* card, QPushButton* button, const ButtonTexts& texts,
                 std::function<void(const ShowBusy& show)> work) {
    QEventLoop loop;
    const auto waiting = std::make_shared<Waiting>(Waiting{card, button, card->accessibleName(), &loop});
    const auto ending = std::make_shared<Ending>();
    const BusyButton busy(card, button, texts);
    // After the wait a busy text comes too late, and is dropped; the loop's pointer is cleared with it.
    ShowBusy show = [waiting, ending](const QString& text) {
        ui_thread::post([waiting, text] {
            if (waiting->loop && waiting->card && waiting->button) {
                set_busy(waiting->card, waiting->button, waiting->title, text);
            }
        });
        return !ending->quitting.load();
    };
    try {
        thread_start()([work = std::move(work), show = std::move(show), waiting, ending]() mutable {
            work(show);
            {
                const std::lock_guard<std::mutex> lock(ending->mutex);
                ending->ended = true;
            }
            ending->changed.notify_all();
            ui_thread::post([waiting] {
                waiting->done = true;
                if (waiting->loop) {
                    waiting->loop->quit();
                }
            });
        });
    } catch (const std::system_error&) {
        return false;
    }
    // The loop takes the user's input and the filter drops it. A loop that excluded input would only put it off
    // until after the wait, and with it the window manager's request to close the window, which Qt counts as input
    // on X11: the window could not be closed during a run.
    const InputDrop drop;
    loop.exec();
    if (waiting->done) {
        return true;
    }
    // The application quits, its windows already closed: the work is told so, and stops at its next point where
    // nothing is left half done, before the process ends.
    ending->quitting = true;
    std::unique_lock<std::mutex> lock(ending->mutex);
    ending->changed.wait_for(lock, quitting_wait, [&ending] { return ending->ended; });
    return false;
}

bool waiting() {
    return InputDrop::living > 0;
}

void _use_thread_start(ThreadStart start) {
    thread_start() = start ? std::move(start) : ThreadStart(start_detached);
}

}  // namespace tarvelo::card_worker
