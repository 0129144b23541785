// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>

class QFrame;
class QLabel;
class QPushButton;
class QString;
class QWidget;

// The look that every card shares: a transparent view in its holder, the rounded card inside it, and
// content stacked from top to bottom with space around each item.
namespace tarvelo::card_look {

/// Space around one item of a card, in pixels.
struct Padding {
    int left = 18;
    int top = 0;
    int right = 18;
    int bottom = 0;
};

/// Makes `view` a transparent frame that fills `holder`'s width, with 12 pixels left and right and 8
/// above and below.
void place_in_holder(QFrame* view, QWidget* holder);

/// Builds the rounded card inside `view`, filling it within `margins`.
QFrame* add_card(QFrame* view, QMargins margins = {});

/// Appends `widget` to the card's column; it keeps its own width unless `fill_width`.
void pack(QFrame* card, QWidget* widget, Padding padding, bool fill_width = false);

/// Appends the rounded card's bold title (size 17; 16 pixels above, 4 below), and names the card after it.
QLabel* add_title(QFrame* card, const QString& text);

/// Appends the muted description, wrapped at 760 pixels (14 pixels below).
QLabel* add_description(QFrame* card, const QString& text);

/// Appends a 1-pixel line in the separator colour across the card.
QFrame* add_separator(QFrame* card);

/// Appends a card's status line (status_line::make).
QLabel* add_status_line(QFrame* card, Padding padding);

/// Appends the button that starts a card's deletion, 200 by 36 pixels.
QPushButton* add_clean_button(QFrame* card, const QString& text, Padding padding);

}  // namespace tarvelo::card_look
