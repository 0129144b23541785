// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/colours.h"

#include <QPalette>
#include <QWidget>

namespace tarvelo::colours {

// Turns the app's hex colour texts into QColor values, picks the dark one of a pair, and recolours
// the text of single widgets.
QColor from_hex(const char* hex) {
    return QColor(QLatin1String(hex));
}

QColor shown(const ColourPair& pair) {
    return from_hex(pair.dark);
}

QColor default_text() {
    return from_hex(DEFAULT_TEXT);
}

// Changes a copy of the widget's palette, so its other roles stay; both roles change in the
// disabled state too.
void set_text_colour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void set_background(QWidget* widget, const QColor& colour) {
    // A palette, not a style sheet: a style sheet puts the widget and all it holds under the slower
    // style-sheet style for every polish, size question and paint.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace tarvelo::colours
