// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/sized_label.h"

#include <QFont>
#include <QLabel>

namespace tarvelo::sized_label {

// `parent` owns the label and deletes it; with a null parent that falls to the caller.
QLabel* make(const QString& text, int pixel_size, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    set_size(label, pixel_size, bold);
    return label;
}

void set_size(QLabel* label, int pixel_size, bool bold) {
    // Changes a copy of the label's own font, so its family, italics and other traits stay; only
    // setFont puts the copy into effect.
    QFont font = label->font();
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    label->setFont(font);
}

}  // namespace tarvelo::sized_label
