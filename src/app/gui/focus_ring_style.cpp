// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/focus_ring_style.h"

#include <algorithm>

#include <QPainter>
#include <QPen>
#include <QSlider>
#include <QStyleOption>

#include "app/gui/colours.h"
#include "app/gui/control_edges.h"

namespace tarvelo {
namespace {

constexpr qreal ring_width = 2.0;
// The ring's distance from the box that Qt gives a check box's text: the ring itself, then 2 clear pixels.
constexpr int text_clearance = static_cast<int>(ring_width) + 2;

bool has_focus(const QStyleOption* option) {
    return (option->state & QStyle::State_HasFocus) != 0;
}

}  // namespace

namespace focus_ring_style {

void draw_ring(QPainter* painter, const QRect& rect, qreal radius) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(colours::from_hex(colours::FOCUS_RING), ring_width));
    painter->setBrush(Qt::NoBrush);
    const qreal inset = ring_width / 2;
    painter->drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), radius, radius);
    painter->restore();
}

}  // namespace focus_ring_style

FocusRingStyle::FocusRingStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

// Fusion marks the focus in its highlight colour, which is the buttons' own blue, and on most controls only
// once a key has moved it: the ring replaces that mark wherever a control has the focus. The controls' edges are
// the app's own (control_edges), so that they stand out from the card.
void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    switch (element) {
        case PE_FrameFocusRect:
            focus_ring_style::draw_ring(painter, option->rect);
            return;
        case PE_PanelButtonCommand:
            // A flat button has no panel at rest, as in Fusion.
            if (button != nullptr && (button->features & QStyleOptionButton::Flat) != 0 &&
                (option->state & (State_Sunken | State_On)) == 0) {
                return;
            }
            control_edges::draw_button_panel(painter, option);
            return;
        case PE_IndicatorCheckBox:
            control_edges::draw_check_box(painter, option);
            return;
        case PE_Frame:
            // A combo box's list is a menu, which Fusion draws as one.
            if (widget == nullptr || !widget->inherits("QComboBoxPrivateContainer")) {
                control_edges::draw_frame(painter, option);
                return;
            }
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        case PE_FrameLineEdit:
            control_edges::draw_field_frame(painter, option);
            if (has_focus(option)) {
                focus_ring_style::draw_ring(painter, option->rect);
            }
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element == CE_PushButton && button != nullptr && has_focus(option)) {
        // Round the whole button, rather than inside it where Qt puts the focus frame.
        QStyleOptionButton unfocused(*button);
        unfocused.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &unfocused, painter, widget);
        focus_ring_style::draw_ring(painter, option->rect);
        return;
    }
    if (element == CE_CheckBox && button != nullptr && has_focus(option)) {
        // Qt places a check box's focus frame itself, touching the text: the ring goes where subElementRect says.
        QStyleOptionButton unfocused(*button);
        unfocused.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &unfocused, painter, widget);
        focus_ring_style::draw_ring(painter, subElementRect(SE_CheckBoxFocusRect, option, widget));
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const {
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control == CC_Slider && slider != nullptr && slider->tickPosition == QSlider::NoTicks) {
        control_edges::draw_slider(painter, slider, subControlRect(control, option, SC_SliderGroove, widget),
                                   subControlRect(control, option, SC_SliderHandle, widget));
    } else {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    if ((control == CC_Slider || control == CC_ComboBox) && has_focus(option)) {
        focus_ring_style::draw_ring(painter, option->rect);
    }
}

QRect FocusRingStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != SE_CheckBoxFocusRect || button == nullptr || button->text.isEmpty()) {
        return QProxyStyle::subElementRect(element, option, widget);
    }
    // Where the text stands, as Qt places it, with the ring around it; Qt's own rectangle leaves the ring
    // touching the text.
    const QRect contents =
        visualRect(button->direction, button->rect, QProxyStyle::subElementRect(SE_CheckBoxContents, option, widget));
    const QRect text = itemTextRect(button->fontMetrics, contents,
                                    Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                                    (button->state & State_Enabled) != 0, button->text);
    const QRect ring = text.adjusted(-text_clearance, -text_clearance, text_clearance, text_clearance);
    return visualRect(button->direction, button->rect, ring);
}

QSize FocusRingStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                       const QWidget* widget) const {
    QSize whole = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_CheckBox) {
        whole.rwidth() += text_clearance;
        whole.setHeight(std::max(whole.height(), size.height() + 2 * text_clearance));
    }
    return whole;
}

}  // namespace tarvelo
