// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/dark_style.h"

#include <QApplication>
#include <QPalette>

#include "app/gui/colours.h"
#include "app/gui/focus_ring_style.h"

namespace tarvelo::dark_style {

// Gives the whole application its dark look by installing the widget style and then one palette
// built from the shared colours. General colours are set first and the disabled ones after, and
// the finished palette is applied in a single call at the end. It needs the application's GUI to
// be in use, as both settings belong to QApplication.
void install() {
    // QApplication takes ownership of the style.
    QApplication::setStyle(new FocusRingStyle);
    const QColor window = colours::from_hex(colours::WINDOW_BACKGROUND);
    const QColor frame = colours::from_hex(colours::FRAME_BACKGROUND);
    const QColor field = colours::from_hex(colours::FIELD_BACKGROUND);
    const QColor text = colours::default_text();
    const QColor accent = colours::from_hex(colours::ACCENT_BLUE);
    const QColor disabled_text = colours::shown(colours::HINT_TEXT);

    QPalette palette;
    // setColor without a group writes the active, inactive and disabled groups alike.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, field);
    palette.setColor(QPalette::AlternateBase, frame);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, disabled_text);
    palette.setColor(QPalette::Button, accent);
    palette.setColor(QPalette::ButtonText, colours::from_hex(colours::BUTTON_TEXT));
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, frame);
    palette.setColor(QPalette::ToolTipText, text);
    // The bevel shades are derived from the greys: lighter(140) multiplies the frame's brightness
    // of 43 to about 60, and darker(140) divides the window's 36 to about 26.
    palette.setColor(QPalette::Light, frame.lighter(140));
    palette.setColor(QPalette::Midlight, frame.lighter(120));
    palette.setColor(QPalette::Mid, frame.darker(120));
    palette.setColor(QPalette::Dark, window.darker(140));
    palette.setColor(QPalette::Shadow, Qt::black);
    // These must follow the general calls, which would otherwise overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled_text);
    palette.setColor(QPalette::Disabled, QPalette::Button, colours::from_hex(colours::BUSY_BUTTON));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled_text);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled_text);
    QApplication::setPalette(palette);
}

}  // namespace tarvelo::dark_style
