// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLabel;
class QString;
class QWidget;

namespace tarvelo::sized_label {

/// A label in the toolkit's default family at `pixel_size`, bold or not: the text of cards and dialogs alike.
QLabel* make(const QString& text, int pixel_size, bool bold, QWidget* parent);

/// Gives a label made elsewhere the same font.
void set_size(QLabel* label, int pixel_size, bool bold);

}  // namespace tarvelo::sized_label
