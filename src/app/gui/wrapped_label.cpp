// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/wrapped_label.h"

#include <QEvent>
#include <QSize>

namespace tarvelo {

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

int WrappedLabel::heightForWidth(int width) const {
    // The text is compared too: setText is no virtual that could forget the answer.
    if (width != asked_width || text() != asked_text) {
        answered_height = QLabel::heightForWidth(width);
        asked_width = width;
        asked_text = text();
    }
    return answered_height;
}

QSize WrappedLabel::sizeHint() const {
    if (maximumWidth() >= QWIDGETSIZE_MAX) {
        return QLabel::sizeHint();
    }
    return {maximumWidth(), heightForWidth(maximumWidth())};
}

QSize WrappedLabel::minimumSizeHint() const {
    // As narrow as its layout makes it: the height then comes from heightForWidth.
    if (maximumWidth() >= QWIDGETSIZE_MAX) {
        return QLabel::minimumSizeHint();
    }
    return {0, heightForWidth(maximumWidth())};
}

void WrappedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        asked_width = -1;
    }
    QLabel::changeEvent(event);
}

}  // namespace tarvelo
