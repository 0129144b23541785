// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QString>

class QPushButton;
class QWidget;

// The hand-off that both cleaning cards make: the button turns busy, the deletion runs on a detached worker
// thread, and the card's `finish` is posted back to the UI thread once the button is idle again.
namespace tarvelo::card_worker {

/// The two texts of a card's clean button.
struct ButtonTexts {
    QString idle;  ///< at rest, and again once the work is done
    QString busy;  ///< while the work runs, ending in three full stops
};

/// Keeps `button` busy for as long as it lives, as start does while its work runs, for work that holds the UI thread:
/// disabled with the busy text, `card` holding the keyboard focus if the button had it and named by its work. Idle
/// again, the focus back on the button, when it goes.
class BusyButton {
public:
    BusyButton(QWidget* card, QPushButton* button, const ButtonTexts& texts);
    ~BusyButton();
    BusyButton(const BusyButton&) = delete;
    BusyButton& operator=(const BusyButton&) = delete;

private:
    QWidget* card;
    QPushButton* button;
    QString title;
    QString idle;
};

/// Makes `button` busy and runs `work` on a new detached thread that touches no widget. When `work` returns,
/// the UI thread brings the button back and runs `finish`, unless `card` is gone by then. Meanwhile `card`,
/// which holds the button, keeps the keyboard focus if the button had it, and gives it back; its accessible name
/// reads "<name>: <busy text>" meanwhile. Answers false when no thread can be started: the button is then idle
/// again at once, and neither `work` nor `finish` runs.
bool start(QWidget* card, QPushButton* button, const ButtonTexts& texts, std::function<void()> work,
           std::function<void()> finish);

/// Hands a new busy text to the UI thread, from the worker; answers false once the application quits, when the work
/// should end at its next point where nothing is left half done.
using ShowBusy = std::function<bool(const QString& busy_text)>;

/// Keeps `button` busy as start does and runs `work` on a new detached thread that touches no widget, while the
/// caller waits in a local event loop that takes no user input: the windows repaint and answer the system and
/// assistive technology, posted calls run, and the input given meanwhile is dropped. `work` may show a new busy
/// text, on the button and in the card's name. Answers true once `work` has returned, the button idle again; false
/// when no thread could be started (nothing ran) or when the application quits first: the wait then goes on, with
/// no event handled, until `work` ends or for half a minute at most, and `work` must own all that it touches.
bool run_waiting(QWidget* card, QPushButton* button, const ButtonTexts& texts,
                 std::function<void(const ShowBusy& show)> work);

/// Whether a run_waiting waits for its work. The cards' actions then do nothing: the user's input is dropped, but
/// what a screen reader presses or ticks comes as no input, and is turned away here.
bool waiting();

}  // namespace tarvelo::card_worker
