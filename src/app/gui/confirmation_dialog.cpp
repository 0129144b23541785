// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/confirmation_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/dialog_layout.h"

namespace tarvelo {
namespace {

// Builds the modal question asked before an irreversible action and passes the user's consent on
// through a callback. The constructor stacks the message over two buttons of equal width, fixes
// the size, then wires the clicks. show_confirmation_dialog creates the dialog on the heap and
// shows it without waiting for an answer.
QPushButton* make_button(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedWidth(120);
    return button;
}

}  // namespace

ConfirmationDialog::ConfirmationDialog(QWidget* parent, QSize size, int message_space, const QString& message,
                                       const QString& action_text, Action on_action)
    : QDialog(parent), on_action_(std::move(on_action)) {
    setWindowTitle(QStringLiteral("Confirmación"));
    setWindowModality(Qt::ApplicationModal);
    // Closing deletes the dialog, so it has to be created with new, and pointers to it must not be
    // used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, message_space, 0, 0);
    layout->setSpacing(0);

    dialog_layout::add_message(this, layout, message, 380);
    // With a message_space of 20, the message has 20 pixels above it and 30 below.
    layout->addSpacing(message_space + 10);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch(1);
    QPushButton* cancel = make_button(QStringLiteral("Cancelar"), QStringLiteral("cancel_button"), this);
    QPushButton* action = make_button(action_text, QStringLiteral("action_button"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(action);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addSpacing(10);
    layout->addStretch(1);
    // Comes once the layout is filled, since fix_size reads its minimum size to grow beyond
    // `size`.
    dialog_layout::fix_size(this, size);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The click itself leaves the dialog open; the callback gets it and has to close it. An empty
    // callback would throw here.
    connect(action, &QPushButton::clicked, this, [this] { on_action_(this); });
    // Enter presses the button that has the focus, so it confirms only once the user has moved there.
    cancel->setFocus();
}

ConfirmationDialog* show_confirmation_dialog(QWidget* parent, QSize size, int message_space, const QString& message,
                                             const QString& action_text, ConfirmationDialog::Action on_action) {
    auto* dialog = new ConfirmationDialog(parent, size, message_space, message, action_text, std::move(on_action));
    dialog->show();
    return dialog;
}

}  // namespace tarvelo
