// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QDialog>
#include <QSize>
#include <QStringList>

class QString;
class QWidget;

namespace tarvelo {

/// Asks before an action that cannot be undone: "Cancelar", Escape or the close control only close it;
/// the action button hands the dialog to `on_action`, which closes it and starts the work. It takes all
/// input of the application while open; opening it does not wait. `details`, when given, are lines that a
/// "Mostrar los detalles..." button shows below the buttons, collapsed until asked.
class ConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    using Action = std::function<void(ConfirmationDialog*)>;

    ConfirmationDialog(QWidget* parent, QSize size, int message_space, const QString& message,
                       const QString& action_text, Action on_action, const QStringList& details = {});

private:
    void _add_details(QSize size, const QStringList& details);

    Action on_action_;
};

/// Opens a confirmation dialog as a child window of `parent` and returns at once; it deletes itself when closed.
ConfirmationDialog* show_confirmation_dialog(QWidget* parent, QSize size, int message_space, const QString& message,
                                             const QString& action_text, ConfirmationDialog::Action on_action,
                                             const QStringList& details = {});

}  // namespace tarvelo
