// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/colours.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "app/gui/focus_ring_style.h"

namespace tarvelo::colours {

QColor from_hex(const char* hex) {
    return QColor(QLatin1String(hex));
}

QColor shown(const ColourPair& pair) {
    return from_hex(pair.dark);
}

QColor default_text() {
    return from_hex(DEFAULT_TEXT);
}

void set_text_colour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void apply_dark_appearance() {
    QApplication::setStyle(new FocusRingStyle);
    const QColor window = from_hex(WINDOW_BACKGROUND);
    const QColor frame = from_hex(FRAME_BACKGROUND);
    const QColor field = from_hex(FIELD_BACKGROUND);
    const QColor text = default_text();
    const QColor accent = from_hex(ACCENT_BLUE);
    const QColor disabled_text = shown(HINT_TEXT);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, field);
    palette.setColor(QPalette::AlternateBase, frame);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, disabled_text);
    palette.setColor(QPalette::Button, accent);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, frame);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Light, frame.lighter(140));
    palette.setColor(QPalette::Midlight, frame.lighter(120));
    palette.setColor(QPalette::Mid, frame.darker(120));
    palette.setColor(QPalette::Dark, window.darker(140));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled_text);
    palette.setColor(QPalette::Disabled, QPalette::Button, accent.darker(170));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled_text);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled_text);
    QApplication::setPalette(palette);
}

}  // namespace tarvelo::colours
