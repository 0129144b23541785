// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/control_edges.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStyle>
#include <QStyleOption>

#include "app/gui/colours.h"

namespace tarvelo::control_edges {
namespace {

// Paints the flat parts of buttons, check boxes, fields and sliders from the state, palette and
// rectangles that the caller passes in. All but the slider go through one helper that draws a fill
// and its edge in a single stroke; the slider paints borderless bars and a handle instead. Nothing
// is kept between calls, and the painter's settings are restored after each one.
constexpr qreal corner = 3.0;  // as the focus ring's, which lies along the same edge
constexpr int groove_height = 4;
// The card shows between the handle and the groove on either side: the handle stands against it alone.
constexpr int handle_gap = 2;

bool has(const QStyleOption* option, QStyle::StateFlag flag) {
    return (option->state & flag) != 0;
}

// A 1-pixel edge on the outermost pixels of `rect`, round `fill`.
void draw_edged(QPainter* painter, const QRect& rect, const QColor& fill, const QColor& edge, qreal radius) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(edge, 1.0));
    painter->setBrush(fill);
    // A 1-pixel pen is centred on its path, so the path moves in by half a pixel: for a rectangle
    // from 0 to 10 it runs from 0.5 to 9.5 and the stroke covers exactly 0 to 1 and 9 to 10.
    // Without this the edge would blur over two pixels and spill outside.
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->restore();
}

}  // namespace

void draw_button_panel(QPainter* painter, const QStyleOption* option) {
    const bool enabled = has(option, QStyle::State_Enabled);
    // A disabled button never takes the hover fill, even with the mouse over it; a checked one
    // keeps it.
    const bool active = enabled && (has(option, QStyle::State_MouseOver) || has(option, QStyle::State_Sunken) ||
                                    has(option, QStyle::State_On));
    const QColor fill = active ? colours::from_hex(colours::ACCENT_HOVER) : option->palette.button().color();
    const QColor edge = colours::from_hex(enabled ? colours::ACCENT_EDGE : colours::CONTROL_EDGE);
    draw_edged(painter, option->rect, fill, edge, corner);
}

void draw_check_box(QPainter* painter, const QStyleOption* option) {
    const QRect box = option->rect;
    draw_edged(painter, box, option->palette.base().color(), colours::from_hex(colours::CONTROL_EDGE), 2.0);
    if (!has(option, QStyle::State_On)) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The tick's points are fractions of the width on both axes, so the box is taken to be square.
    // At 14 pixels the pen is 1.96 wide; at 10 it would be 1.4 and is raised to 1.5.
    const qreal side = box.width();
    painter->setPen(QPen(option->palette.text().color(), std::max<qreal>(1.5, side * 0.14), Qt::SolidLine, Qt::RoundCap,
                         Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(box.left() + side * 0.24, box.top() + side * 0.52);
    tick.lineTo(box.left() + side * 0.43, box.top() + side * 0.72);
    tick.lineTo(box.left() + side * 0.77, box.top() + side * 0.28);
    painter->drawPath(tick);
    painter->restore();
}

void draw_field_frame(QPainter* painter, const QStyleOption* option) {
    draw_edged(painter, option->rect, option->palette.base().color(), colours::from_hex(colours::CONTROL_EDGE), corner);
}

void draw_frame(QPainter* painter, const QStyleOption* option) {
    // The transparent fill leaves what the field has already painted inside untouched.
    draw_edged(painter, option->rect, Qt::transparent, colours::from_hex(colours::CONTROL_EDGE), 0.0);
}

void draw_slider(QPainter* painter, const QStyleOptionSlider* option, const QRect& groove, const QRect& handle) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Without a pen, each bar fills exactly its rectangle, with no outline to eat into the gap.
    painter->setPen(Qt::NoPen);
    const bool horizontal = option->orientation == Qt::Horizontal;
    const qreal radius = groove_height / 2.0;
    if ((option->subControls & QStyle::SC_SliderGroove) != 0 && groove.isValid()) {
        QRectF before;
        QRectF after;
        if (horizontal) {
            // center() gives a pixel's index, and the added 0.5 moves to that pixel's middle: in a
            // groove 21 high starting at 0 it is 10, so the bar runs from 8.5 to 12.5, around
            // 10.5.
            const qreal top = groove.center().y() - groove_height / 2.0 + 0.5;
            // QRect::right() is the last pixel inside, hence the added 1. With a groove 100 wide
            // from 0 and a handle on pixels 40 to 51, the first bar covers 0 to 38 and the second
            // 54 to 100.
            before = QRectF(groove.left(), top, handle.left() - handle_gap - groove.left(), groove_height);
            after = QRectF(handle.right() + 1 + handle_gap, top, groove.right() + 1 - (handle.right() + 1 + handle_gap),
                           groove_height);
        } else {
            const qreal left = groove.center().x() - groove_height / 2.0 + 0.5;
            after = QRectF(left, groove.top(), groove_height, handle.top() - handle_gap - groove.top());
            before = QRectF(left, handle.bottom() + 1 + handle_gap, groove_height,
                            groove.bottom() + 1 - (handle.bottom() + 1 + handle_gap));
        }
        if (option->upsideDown) {
            std::swap(before, after);
        }
        painter->setBrush(colours::from_hex(colours::ACCENT_EDGE));
        // A handle at the very start of the groove gives a length of -2, the gap alone, and that
        // bar is left out.
        if (before.width() > 0 && before.height() > 0) {
            painter->drawRoundedRect(before, radius, radius);
        }
        painter->setBrush(colours::from_hex(colours::CONTROL_EDGE));
        if (after.width() > 0 && after.height() > 0) {
            painter->drawRoundedRect(after, radius, radius);
        }
    }
    // The groove and the handle are separate requests, so a caller may ask for either alone.
    if ((option->subControls & QStyle::SC_SliderHandle) != 0 && handle.isValid()) {
        const QColor fill =
            has(option, QStyle::State_Enabled) ? colours::default_text() : colours::shown(colours::HINT_TEXT);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(handle), corner, corner);
    }
    painter->restore();
}

}  // namespace tarvelo::control_edges
