#include "app/gui/info_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/card_look.h"

namespace tarvelo {

InfoDialog::InfoDialog(QWidget* parent, const QString& title, const QString& message) : QDialog(parent) {
    setWindowTitle(title);
    setFixedSize(420, 180);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 40, 0, 0);
    layout->setSpacing(0);

    QLabel* text = card_look::make_label(message, 13, false, this);
    text->setObjectName(QStringLiteral("message_label"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFixedWidth(360);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addSpacing(40);

    auto* accept = new QPushButton(QStringLiteral("Aceptar"), this);
    accept->setObjectName(QStringLiteral("accept_button"));
    accept->setFixedWidth(120);
    accept->setDefault(true);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(accept, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

InfoDialog* show_info_dialog(QWidget* parent, const QString& title, const QString& message) {
    auto* dialog = new InfoDialog(parent, title, message);
    dialog->show();
    return dialog;
}

}  // namespace tarvelo
