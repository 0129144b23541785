#include "app/gui/views/trash_view.h"

#include <thread>

#include <QLabel>
#include <QPushButton>

#include "app/controllers/trash_controller.h"
#include "app/gui/card_look.h"
#include "app/gui/colours.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/info_dialog.h"
#include "app/gui/ui_thread.h"

namespace tarvelo {
namespace {

const QString idle_text = QStringLiteral("Vaciar papelera");

}  // namespace

TrashView::TrashView(QWidget* master) : QFrame(master) {
    setObjectName(QStringLiteral("trash_view"));
    _build_ui();
}

void TrashView::_build_ui() {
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

    clean_button = card_look::add_clean_button(card, idle_text, {18, 14, 18, 18});
    connect(clean_button, &QPushButton::clicked, this, &TrashView::on_button_clicked);

    refresh_status();
}

void TrashView::_separator() {
    card_look::add_separator(card);
}

void TrashView::refresh_status() {
    const auto status = trash_controller::get_status();
    if (!status.ok) {
        card_look::set_status(status_label, QStringLiteral("Estado: error al consultar"),
                              colours::from_hex(colours::ERROR_RED));
        return;
    }
    if (status.items.value_or(0) == 0) {
        card_look::set_status(status_label, QStringLiteral("Estado: papelera vacía"),
                              colours::shown(colours::MUTED_TEXT));
        return;
    }
    card_look::set_status(status_label, QStringLiteral("Estado: %1 elementos").arg(*status.items),
                          colours::shown(colours::STRONG_TEXT));
}

void TrashView::on_button_clicked() {
    const auto status = trash_controller::get_status();
    if (!status.ok) {
        show_info(QStringLiteral("Error"), QStringLiteral("No se pudo consultar el estado de la papelera."));
        return;
    }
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
    show_confirmation_dialog(this, QSize(440, 200), 28, message, QStringLiteral("Vaciar"),
                             [this](ConfirmationDialog* dialog) { start_clean(dialog); });
}

void TrashView::start_clean(ConfirmationDialog* dialog) {
    dialog->close();
    clean_button->setEnabled(false);
    clean_button->setText(QStringLiteral("Vaciando..."));
    std::thread(&TrashView::_clean, QPointer<TrashView>(this)).detach();
}

void TrashView::_clean(QPointer<TrashView> view) {
    trash_controller::empty_bin();  // neither outcome is reported: the fresh status shows what is left
    post_to_ui_thread([view = std::move(view)] {
        if (view) {
            view->finish();
        }
    });
}

void TrashView::finish() {
    clean_button->setEnabled(true);
    clean_button->setText(idle_text);
    refresh_status();
}

}  // namespace tarvelo
