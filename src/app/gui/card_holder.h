// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QString>

namespace tarvelo {

/// The transparent frame in the content column that holds one card, with the text that the search box
/// matches against it.
class CardHolder : public QFrame {
    Q_OBJECT
public:
    CardHolder(QWidget* parent, QString search_text) : QFrame(parent), search_text(std::move(search_text)) {}

    const QString search_text;
};

}  // namespace tarvelo
