// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

class QWidget;

// The app's colours. A pair names the colour for light and for dark appearance; the app always runs dark.
namespace tarvelo::colours {

struct ColourPair {
    const char* light;
    const char* dark;
};

inline constexpr ColourPair MUTED_TEXT{"#4D4D4D", "#B3B3B3"};   ///< gray30 / gray70
inline constexpr ColourPair HINT_TEXT{"#666666", "#999999"};    ///< gray40 / gray60
inline constexpr ColourPair SEPARATOR{"#D9D9D9", "#404040"};    ///< gray85 / gray25
inline constexpr ColourPair STRONG_TEXT{"#000000", "#FFFFFF"};  ///< black / white
inline constexpr const char* ERROR_RED = "#FF0000";

inline constexpr const char* WINDOW_BACKGROUND = "#242424";
inline constexpr const char* FRAME_BACKGROUND = "#2B2B2B";
inline constexpr const char* FIELD_BACKGROUND = "#343638";
inline constexpr const char* DEFAULT_TEXT = "#DCE4EE";
inline constexpr const char* ACCENT_BLUE = "#1F6AA5";
/// Marks the control that has the keyboard focus; it stands out against every colour above that a control
/// sits on (at least 3:1).
inline constexpr const char* FOCUS_RING = "#FFFFFF";

/// A colour given as "#RRGGBB".
QColor from_hex(const char* hex);

/// The member of a pair that dark appearance shows.
QColor shown(const ColourPair& pair);

/// Sets the colour in which a label or check box draws its text.
void set_text_colour(QWidget* widget, const QColor& colour);

/// The theme's default text colour, for labels that take none of their own.
QColor default_text();

}  // namespace tarvelo::colours
