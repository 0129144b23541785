// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

class QPainter;
class QStyleOption;
class QStyleOptionSlider;

// The controls' own parts in the dark theme, drawn so that each stands out from the card or window around it (at
// least 3:1) and its text from its fill (at least 4.5:1). Fusion's own derive their edges from the window's colour,
// a shade darker than the card, and lighten the buttons' blue under their text.
namespace tarvelo::control_edges {

/// Draws a push button's flat fill and edge, in the palette's button colour (`colours::ACCENT_HOVER` under the
/// mouse or pressed) within an edge in `colours::ACCENT_EDGE`, or `colours::CONTROL_EDGE` while disabled.
void draw_button_panel(QPainter* painter, const QStyleOption* option);

/// Draws a check box's square in the field colour within an edge in `colours::CONTROL_EDGE`, with its tick.
void draw_check_box(QPainter* painter, const QStyleOption* option);

/// Draws a text field's fill and its edge in `colours::CONTROL_EDGE`.
void draw_field_frame(QPainter* painter, const QStyleOption* option);

/// Draws the 1-pixel edge of a framed field that paints its own fill, such as a message box's details.
void draw_frame(QPainter* painter, const QStyleOption* option);

/// Draws a slider's groove, in `colours::ACCENT_EDGE` up to the handle and in `colours::CONTROL_EDGE` after it,
/// and its handle in the text colour, with a gap of the card between them.
void draw_slider(QPainter* painter, const QStyleOptionSlider* option, const QRect& groove, const QRect& handle);

}  // namespace tarvelo::control_edges
