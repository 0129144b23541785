// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QDialog;
class QLabel;
class QSize;
class QString;
class QVBoxLayout;

// The one layout of the app's small dialogs: a message in a column, at a fixed size.
namespace tarvelo::dialog_layout {

/// Appends a dialog's one message to its column: font size 13, centred, wrapped at `wrap_width` pixels, and as
/// high as its wrapped lines.
QLabel* add_message(QDialog* dialog, QVBoxLayout* column, const QString& message, int wrap_width);

/// Fixes a dialog's size at `size`, or larger where its content needs more (a message of many lines).
void fix_size(QDialog* dialog, QSize size);

}  // namespace tarvelo::dialog_layout
