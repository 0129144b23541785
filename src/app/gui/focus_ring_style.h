// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

class QPainter;
class QRect;

namespace tarvelo {

namespace focus_ring_style {

/// Draws the focus ring just inside `rect`, with corners of `radius` pixels.
void draw_ring(QPainter* painter, const QRect& rect, qreal radius = 3.0);

}  // namespace focus_ring_style

/// Fusion with a focus ring that a keyboard user sees at once: 2 pixels in `colours::FOCUS_RING` at the edge of
/// the focused button, slider, combo box or text field, and around the text of a focused check box or item,
/// whether the focus came by keyboard or not. Buttons, check boxes, text fields and sliders without ticks take
/// their fills and edges from control_edges.
class FocusRingStyle : public QProxyStyle {
    Q_OBJECT
public:
    FocusRingStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    /// A check box's ring stands 2 pixels clear of its text on every side.
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    /// A check box leaves room for that ring.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
};

}  // namespace tarvelo
