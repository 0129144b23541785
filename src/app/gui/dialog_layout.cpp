// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/dialog_layout.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "app/gui/sized_label.h"

namespace tarvelo::dialog_layout {

QLabel* add_message(QDialog* dialog, QVBoxLayout* column, const QString& message, int wrap_width) {
    QLabel* text = sized_label::make(message, 13, false, dialog);
    text->setObjectName(QStringLiteral("message_label"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFixedWidth(wrap_width);
    // The layout would give a wrapped label the height of its size hint, which Qt works out for a width of its
    // own, and cut the lines that the wrap at this width adds.
    text->setMinimumHeight(text->heightForWidth(wrap_width));
    column->addWidget(text, 0, Qt::AlignHCenter);
    return text;
}

void fix_size(QDialog* dialog, QSize size) {
    dialog->setFixedSize(size.expandedTo(dialog->layout()->minimumSize()));
}

}  // namespace tarvelo::dialog_layout
