// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QDialog;
class QLabel;
class QString;
class QVBoxLayout;

namespace tarvelo {

/// Appends a dialog's one message to its column: font size 13, centred, wrapped at `wrap_width` pixels.
QLabel* add_dialog_message(QDialog* dialog, QVBoxLayout* column, const QString& message, int wrap_width);

}  // namespace tarvelo
