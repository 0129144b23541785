// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include <QColor>
#include <QString>

class QWidget;
class QDialog;

namespace tarvelo::test_support {

/// The colour in which a label or check box draws its text.
QColor text_colour(const QWidget* widget);

/// The text of a dialog's message.
QString message_of(const QDialog* dialog);

/// Waits, running the event loop, until `done` holds or five seconds have gone; answers `done()`.
bool wait_until(const std::function<bool()>& done);

/// Lets closed dialogs and other deferred deletions go.
void flush_deletions();

/// Runs `look` on the window that a blocking call about to be made opens (the first that `find` answers), then
/// closes that window so that the call returns.
void when_shown(std::function<QWidget*()> find, std::function<void(QWidget*)> look);

/// The controls that Tab reaches, in order, starting from `start`.
std::vector<QWidget*> tab_chain(QWidget* start);

}  // namespace tarvelo::test_support

/// Lets GoogleTest print Qt strings as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
