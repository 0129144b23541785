// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/card_look.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/colours.h"
#include "app/gui/focus_ring_style.h"
#include "app/gui/sized_label.h"
#include "app/gui/status_line.h"
#include "app/gui/wrapped_label.h"

namespace tarvelo::card_look {
namespace {

constexpr int card_radius = 14;
constexpr int description_wrap = 760;

// The cast is unchecked: it holds for cards from add_card, which installs a QVBoxLayout. A frame
// with any other layout must not be passed to pack or the add_ functions that use it.
QVBoxLayout* column_of(QFrame* card) {
    return static_cast<QVBoxLayout*>(card->layout());
}

// The rounded card. It takes the keyboard focus only while its busy button cannot (card_worker), and shows
// the focus ring along its own edge meanwhile.
class RoundedCard : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours::from_hex(colours::FRAME_BACKGROUND));
        painter.drawRoundedRect(QRectF(rect()), card_radius, card_radius);
        if (hasFocus()) {
            focus_ring_style::draw_ring(&painter, rect(), card_radius);
        }
    }
};

}  // namespace

void place_in_holder(QFrame* view, QWidget* holder) {
    view->setFrameShape(QFrame::NoFrame);
    // Constructing the layout with `holder` installs it there, so the holder must not have a
    // layout yet.
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(12, 8, 12, 8);
    holder_layout->setSpacing(0);
    holder_layout->addWidget(view);
}

QFrame* add_card(QFrame* view, QMargins margins) {
    auto* view_layout = new QVBoxLayout(view);
    view_layout->setContentsMargins(margins);
    view_layout->setSpacing(0);

    auto* card = new RoundedCard(view);
    card->setObjectName(QStringLiteral("card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_layout->addWidget(card);
    return card;
}

// Vertical padding becomes spacing in the column, and horizontal padding becomes the row's
// margins. The column adds no spacing of its own, so neighbours' paddings add up: 4 below one item
// and 10 above the next leave 14 pixels.
void pack(QFrame* card, QWidget* widget, Padding padding, bool fill_width) {
    QVBoxLayout* column = column_of(card);
    if (padding.top > 0) {
        column->addSpacing(padding.top);
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(padding.left, 0, padding.right, 0);
    row->setSpacing(0);
    if (fill_width) {
        row->addWidget(widget);
    } else {
        // Left alignment keeps the widget at its preferred width, and the stretch takes up the
        // rest of the row.
        row->addWidget(widget, 0, Qt::AlignLeft);
        row->addStretch(1);
    }
    // The column takes ownership of the row, which was created without a parent.
    column->addLayout(row);
    if (padding.bottom > 0) {
        column->addSpacing(padding.bottom);
    }
}

QLabel* add_title(QFrame* card, const QString& text) {
    QLabel* title = sized_label::make(text, 17, true, card);
    pack(card, title, {18, 16, 18, 4});
    // card_worker reads this name as the title to extend while busy and to restore afterwards, so
    // the title has to be added before any work starts.
    card->setAccessibleName(text);
    return title;
}

QLabel* add_description(QFrame* card, const QString& text) {
    // Laid out once at the card's fixed width, not again for each question the layouts ask.
    auto* description = new WrappedLabel(text, card);
    sized_label::set_size(description, 13, false);
    description->setMaximumWidth(description_wrap);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    colours::set_text_colour(description, colours::shown(colours::MUTED_TEXT));
    pack(card, description, {18, 0, 18, 14}, true);
    return description;
}

QLabel* add_status_line(QFrame* card, Padding padding) {
    QLabel* line = status_line::make(card);
    pack(card, line, padding);
    return line;
}

QPushButton* add_clean_button(QFrame* card, const QString& text, Padding padding) {
    auto* button = new QPushButton(text, card);
    button->setObjectName(QStringLiteral("clean_button"));
    // card_worker changes the text while work runs; the fixed size keeps the button from growing
    // or shrinking with it.
    button->setFixedSize(200, 36);
    pack(card, button, padding);
    return button;
}

QFrame* add_separator(QFrame* card) {
    auto* line = new QFrame(card);
    line->setObjectName(QStringLiteral("separator"));
    line->setFixedHeight(1);
    colours::set_background(line, colours::shown(colours::SEPARATOR));
    pack(card, line, {18, 0, 18, 0}, true);
    return line;
}

}  // namespace tarvelo::card_look
