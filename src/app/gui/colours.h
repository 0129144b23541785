// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

class QWidget;

// The app's colours. A pair names the colour for light and for dark appearance; the app always runs dark.
// Every text stands at least 4.5:1 against what it is drawn on (WINDOW_BACKGROUND, FRAME_BACKGROUND, FIELD_BACKGROUND
// or a button's fill), and every edge of a control at least 3:1 against the card or window beside it.
namespace tarvelo::colours {

struct ColourPair {
    const char* light;
    const char* dark;
};

inline constexpr ColourPair MUTED_TEXT{"#4D4D4D", "#B3B3B3"};   ///< gray30 / gray70
inline constexpr ColourPair HINT_TEXT{"#666666", "#A6A6A6"};    ///< gray40 / gray65, also on FIELD_BACKGROUND
inline constexpr ColourPair SEPARATOR{"#D9D9D9", "#404040"};    ///< gray85 / gray25
inline constexpr ColourPair STRONG_TEXT{"#000000", "#FFFFFF"};  ///< black / white
/// A status line's error: 5.1:1 on the card, where pure red stands 3.5:1.
inline constexpr const char* ERROR_RED = "#FF6B6B";

inline constexpr const char* WINDOW_BACKGROUND = "#242424";
inline constexpr const char* FRAME_BACKGROUND = "#2B2B2B";
inline constexpr const char* FIELD_BACKGROUND = "#343638";
inline constexpr const char* DEFAULT_TEXT = "#DCE4EE";
inline constexpr const char* ACCENT_BLUE = "#1F6AA5";
/// A button under the mouse or pressed.
inline constexpr const char* ACCENT_HOVER = "#144870";
/// A button's text, on ACCENT_BLUE (5.7:1) and ACCENT_HOVER.
inline constexpr const char* BUTTON_TEXT = "#FFFFFF";
/// A disabled button, whose busy text in HINT_TEXT still reads on it (5.2:1).
inline constexpr const char* BUSY_BUTTON = "#1A3550";
/// The edge of an enabled button and the part of a slider's groove up to its handle: the accent lightened until
/// it stands out from the card (4.8:1), which ACCENT_BLUE does not (2.5:1).
inline constexpr const char* ACCENT_EDGE = "#5B9BD5";
/// The edge of check boxes, text fields and disabled buttons, and the rest of a slider's groove (4.2:1 on the card).
inline constexpr const char* CONTROL_EDGE = "#8C8C8C";
/// The handle of the window's scroll bar on WINDOW_BACKGROUND (3.6:1), and under the mouse in CONTROL_EDGE.
inline constexpr const char* SCROLL_HANDLE = "#7A7A7A";
/// Marks the control that has the keyboard focus; it stands out against every colour above that a control
/// sits on (at least 3:1).
inline constexpr const char* FOCUS_RING = "#FFFFFF";

/// A colour given as "#RRGGBB".
QColor from_hex(const char* hex);

/// The member of a pair that dark appearance shows.
QColor shown(const ColourPair& pair);

/// Sets the colour in which a label or check box draws its text.
void set_text_colour(QWidget* widget, const QColor& colour);

/// Fills a widget's rectangle with `colour` behind what it draws: its palette's window colour, which its children
/// inherit (none of the window's labels fills its own background).
void set_background(QWidget* widget, const QColor& colour);

/// The theme's default text colour, for labels that take none of their own.
QColor default_text();

}  // namespace tarvelo::colours
