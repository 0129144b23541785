// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

#include <QMessageBox>
#include <QString>

class QWidget;

// The platform's standard message boxes, which block until closed. Tests hand the next answer instead, so
// that a handler that shows a box can run to its end, and read back what would have been shown.
namespace tarvelo::message_box {

enum class Kind { warning, information };

/// One box as it would have been shown.
struct Shown {
    Kind kind;
    QString title;
    QString text;
    QString details;  ///< behind the box's "show details" button; empty when it has none
};

/// Shows a modal warning box over `parent` and waits until it is closed.
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text);

/// Shows a modal information box over `parent` and waits until it is closed.
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text);

/// The same, with `details` behind the box's standard "show details" button when there are any.
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        const QString& details);

/// For tests: the next box is not shown but answers `answer` at once, after `while_open` has run in its
/// place; answers queue up in order.
void set_next_answer(QMessageBox::StandardButton answer, std::function<void()> while_open = {});

/// For tests: the boxes answered through set_next_answer so far, oldest first; forgets them.
std::vector<Shown> take_shown();

}  // namespace tarvelo::message_box
