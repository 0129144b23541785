// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QMessageBox;
class QString;

// What a message box shows behind its "show details" button, read by someone who is no programmer: each line of
// the details on one row, a list of paths under the heading that they follow.
namespace tarvelo::message_details {

/// Gives `box` the details `details` behind its standard button: each line that starts with a space under the
/// line above it that does not, on one row cut in its middle where it is wider than the box (whole in its tooltip,
/// to screen readers and when copied); the other lines wrapped as headings; blank lines left out. The whole text
/// stays Qt's own, which the box copies with its message.
void set(QMessageBox& box, const QString& details);

}  // namespace tarvelo::message_details
