// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/message_box.h"

#include <deque>
#include <utility>

namespace tarvelo::message_box {
namespace {

struct Answer {
    QMessageBox::StandardButton button;
    std::function<void()> while_open;
};

// Only the UI thread shows boxes, so these need no lock.
std::deque<Answer> next_answers;
std::vector<Shown> shown;

QMessageBox::StandardButton show(Kind kind, QWidget* parent, const QString& title, const QString& text) {
    if (!next_answers.empty()) {
        Answer answer = std::move(next_answers.front());
        next_answers.pop_front();
        shown.push_back(Shown{kind, title, text});
        if (answer.while_open) {
            answer.while_open();
        }
        return answer.button;
    }
    return kind == Kind::warning ? QMessageBox::warning(parent, title, text)
                                 : QMessageBox::information(parent, title, text);
}

}  // namespace

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text) {
    return show(Kind::warning, parent, title, text);
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text) {
    return show(Kind::information, parent, title, text);
}

void set_next_answer(QMessageBox::StandardButton answer, std::function<void()> while_open) {
    next_answers.push_back(Answer{answer, std::move(while_open)});
}

std::vector<Shown> take_shown() {
    return std::exchange(shown, {});
}

}  // namespace tarvelo::message_box
