// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/info_dialog.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/dialog_layout.h"

namespace tarvelo {

// Lays out a message above a centred button in a window of fixed size, which the button, Enter or
// the close control ends. Closing also deletes the object, so it has to be created with new, as
// show_info_dialog does.
InfoDialog::InfoDialog(QWidget* parent, const QString& title, const QString& message) : QDialog(parent) {
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 40, 0, 0);
    layout->setSpacing(0);

    dialog_layout::add_message(this, layout, message, 360);
    layout->addSpacing(40);

    auto* accept = new QPushButton(QStringLiteral("Aceptar"), this);
    accept->setObjectName(QStringLiteral("accept_button"));
    accept->setFixedWidth(120);
    accept->setDefault(true);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(accept, 0, Qt::AlignHCenter);
    // Takes up the height left over, so the gaps above stay as set.
    layout->addStretch(1);
    dialog_layout::fix_size(this, QSize(420, 180));
}

InfoDialog* show_info_dialog(QWidget* parent, const QString& title, const QString& message) {
    auto* dialog = new InfoDialog(parent, title, message);
    dialog->show();
    // The pointer is good only until the dialog closes.
    return dialog;
}

}  // namespace tarvelo
