// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/views/trash_view.h"

#include <QLabel>
#include <QPushButton>

#include "app/controllers/trash_controller.h"
#include "app/gui/card_look.h"
#include "app/gui/card_worker.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/info_dialog.h"
#include "app/gui/status_line.h"

namespace tarvelo {
namespace {

// Shows how many items the system's trash holds and empties it on request. The constructor builds
// the card and fills the status line. A press of the button asks for the status again, and the
// answer leads to an info dialog or to a confirmation. Confirming starts the emptying on a worker,
// and `finish` then refreshes the status line.
const card_worker::ButtonTexts button_texts{QStringLiteral("Vaciar papelera"), QStringLiteral("Vaciando...")};
const QString error_title = QStringLiteral("Error");
const QString error_message = QStringLiteral("No se pudo consultar el estado de la papelera.");
// When the system refuses the worker thread: nothing was deleted.
const QString start_error_message = QStringLiteral("No se pudo iniciar el vaciado de la papelera.");

}  // namespace

TrashView::TrashView(QWidget* master) : QFrame(master) {
    setObjectName(QStringLiteral("trash_view"));
    _build_ui();
}

void TrashView::_build_ui() {
    // `parentWidget()` is the `master` that the constructor handed to `QFrame`.
    card_look::place_in_holder(this, parentWidget());
    card = card_look::add_card(this);

    card_look::add_title(card, QStringLiteral("Vaciar papelera de reciclaje"));
    description_label = card_look::add_description(
        card, QStringLiteral("Elimina definitivamente todos los elementos de la papelera de reciclaje del sistema "
                             "y libera espacio en disco."));
    description_label->setObjectName(QStringLiteral("description_label"));
    _separator();

    status_label = card_look::add_status_line(card, {18, 12, 18, 14});
    _separator();

    clean_button = card_look::add_clean_button(card, button_texts.idle, {18, 14, 18, 18});
    connect(clean_button, &QPushButton::clicked, this, &TrashView::on_button_clicked);
    // Needs both the button and the label, so it follows their creation; the refresh comes last
    // because it writes to the label.
    status_line::describe(clean_button, status_label);

    refresh_status();
}

void TrashView::_separator() {
    card_look::add_separator(card);
}

void TrashView::refresh_status() {
    const auto status = trash_controller::get_status();
    status_line::set_count(status_label, status.ok, status.items, QStringLiteral("Estado: papelera vacía"),
                           [](std::int64_t items) { return QStringLiteral("Estado: %1 elementos").arg(items); });
}

void TrashView::on_button_clicked() {
    if (card_worker::waiting()) {
        return;  // pressed by a screen reader while the converter runs
    }
    // Asked again instead of reusing the shown count, which may be out of date by the time of the
    // press.
    const auto status = trash_controller::get_status();
    if (!status.ok) {
        show_info(error_title, error_message);
        return;
    }
    // A missing count is treated like 0, so the dereference below always has a value.
    if (status.items.value_or(0) == 0) {
        show_info(QStringLiteral("Papelera vacía"), QStringLiteral("La papelera ya está vacía."));
        return;
    }
    show_confirmation(*status.items);
}

void TrashView::show_info(const QString& title, const QString& message) {
    show_info_dialog(this, title, message);
}

void TrashView::show_confirmation(std::int64_t items) {
    const QString message =
        QStringLiteral("Se eliminarán %1 elementos de la papelera.\n\nEsta acción no se puede deshacer.").arg(items);
    // The count serves only the message: with 7 items it reads "Se eliminarán 7 elementos", but
    // the callback passes on just the dialog.
    show_confirmation_dialog(this, QSize(440, 200), 28, message, QStringLiteral("Vaciar"),
                             [this](ConfirmationDialog* dialog) { start_clean(dialog); });
}

void TrashView::start_clean(ConfirmationDialog* dialog) {
    dialog->close();
    // The work is a static function without access to the card; only the second callback captures
    // `this`. A false result means that no worker runs, so the error is shown from here.
    if (!card_worker::start(card, clean_button, button_texts, &TrashView::_clean, [this] { finish(); })) {
        // Nothing was emptied and the button is back: the status line keeps what it showed.
        show_info(error_title, start_error_message);
    }
}

void TrashView::_clean() {
    trash_controller::empty_bin();  // neither outcome is reported: the fresh status shows what is left
}

void TrashView::finish() {
    refresh_status();
}

}  // namespace tarvelo
