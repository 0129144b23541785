// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/elided_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace tarvelo {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setWordWrap(false);
    set_full_text(text);
}

void ElidedLabel::set_full_text(const QString& text) {
    whole = text;
    setAccessibleName(text);
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
    }
}

void ElidedLabel::elide() {
    // A hidden label's width is a guess that the layout changes before it shows, and each cut lays the whole text
    // out: it holds the text whole (its width is ignored by its layout) and is cut once shown.
    if (!isVisible()) {
        setToolTip(QString());
        if (text() != whole) {
            setText(whole);
        }
        return;
    }
    const QString shown = fontMetrics().elidedText(whole, Qt::ElideMiddle, contentsRect().width());
    // The tooltip holds what the label cannot show; a text shown whole needs none.
    setToolTip(shown == whole ? QString() : whole);
    if (text() != shown) {
        setText(shown);
    }
}

}  // namespace tarvelo
