// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/confirmation_dialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/dialog_layout.h"

namespace tarvelo {
namespace {

// Builds a modal question with a cancel button, an action button and, when details are given, a
// list that unfolds below them. The constructor stacks the rows from top to bottom and then fixes
// the window's size, which the details button does again at every toggle. The action button only
// passes the dialog to the stored callback, which has to close it; closing also deletes it.
QPushButton* make_button(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedWidth(120);
    return button;
}

}  // namespace

ConfirmationDialog::ConfirmationDialog(QWidget* parent, QSize size, int message_space, const QString& message,
                                       const QString& action_text, Action on_action, const QStringList& details)
    : QDialog(parent), on_action_(std::move(on_action)) {
    setWindowTitle(QStringLiteral("Confirmación"));
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, message_space, 0, 0);
    // With no automatic spacing, every vertical gap is one added by hand: a `message_space` of 20
    // leaves 20 pixels above the message and 30 below it.
    layout->setSpacing(0);

    dialog_layout::add_message(this, layout, message, 380);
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
    if (!details.isEmpty()) {
        _add_details(size, details);
    }
    layout->addStretch(1);
    dialog_layout::fix_size(this, size);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog is still open when the callback runs, on the UI thread. It must hold a function,
    // since calling an empty std::function throws.
    connect(action, &QPushButton::clicked, this, [this] { on_action_(this); });
    // Enter presses the button that has the focus, so it confirms only once the user has moved there.
    cancel->setFocus();
}

void ConfirmationDialog::_add_details(QSize size, const QStringList& details) {
    // The cast holds because the constructor has already installed a QVBoxLayout. It calls this
    // before adding its last stretch, so the details follow the buttons directly.
    auto* column = static_cast<QVBoxLayout*>(layout());
    const QString show_text = QStringLiteral("Mostrar los detalles...");
    const QString hide_text = QStringLiteral("Ocultar los detalles...");
    auto* toggle = new QPushButton(show_text, this);
    toggle->setObjectName(QStringLiteral("details_button"));
    column->addWidget(toggle, 0, Qt::AlignHCenter);

    auto* list = new QPlainTextEdit(this);
    list->setObjectName(QStringLiteral("details_list"));
    list->setAccessibleName(QStringLiteral("Detalles"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(details.join(QLatin1Char('\n')));
    list->setFixedSize(size.width() - 40, 180);
    list->hide();
    // This gap stays when the list is hidden, so showing the list adds just its own 180 pixels to
    // the column.
    column->addSpacing(6);
    column->addWidget(list, 0, Qt::AlignHCenter);

    // Collapsed, the dialog keeps its size; open, it grows by the list's height, and shrinks back after.
    connect(toggle, &QPushButton::clicked, this, [this, toggle, list, size, show_text, hide_text] {
        // isHidden() reads the list's own flag, whether or not the dialog itself is on screen.
        const bool open = list->isHidden();
        list->setVisible(open);
        toggle->setText(open ? hide_text : show_text);
        // Showing or hiding only schedules a new layout; activating it now lets the size be fixed
        // with the list already counted or left out.
        layout()->activate();
        dialog_layout::fix_size(this, size);
    });
}

ConfirmationDialog* show_confirmation_dialog(QWidget* parent, QSize size, int message_space, const QString& message,
                                             const QString& action_text, ConfirmationDialog::Action on_action,
                                             const QStringList& details) {
    auto* dialog =
        new ConfirmationDialog(parent, size, message_space, message, action_text, std::move(on_action), details);
    // show() returns at once, unlike exec(), so the caller's pointer is good only until the dialog
    // closes.
    dialog->show();
    return dialog;
}

}  // namespace tarvelo
