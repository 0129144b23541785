// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/views/downloads_view.h"

#include <chrono>
#include <filesystem>
#include <type_traits>

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "app/controllers/downloads_controller.h"
#include "app/gui/card_look.h"
#include "app/gui/card_worker.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/info_dialog.h"
#include "app/gui/megabytes_text.h"
#include "app/gui/status_line.h"

namespace tarvelo {
namespace {

namespace downloads = downloads_controller;

// Shows how many old entries the Downloads folder holds and deletes them on request. The
// constructor builds the card and fills the status line; each toggle of the check box asks for the
// status again. A press of the button takes a fresh listing, which ends in an info dialog or in a
// confirmation that carries the count and the detail lines. Confirming starts the deletion on a
// worker, and `finish` then refreshes the status line. The choice about folders is copied at the
// press and travels with that run, while the status line follows the check box.
const card_worker::ButtonTexts button_texts{QStringLiteral("Limpiar descargas"), QStringLiteral("Limpiando...")};
const QString error_title = QStringLiteral("Error");
const QString error_message = QStringLiteral("No se pudo consultar el estado de la carpeta Descargas.");
// When the system refuses the worker thread: nothing was deleted.
const QString start_error_message = QStringLiteral("No se pudo iniciar la limpieza de la carpeta Descargas.");

// A name as the system spells it: UTF-16 as it stands on Windows, UTF-8 elsewhere (what is not is replaced).
template <typename Name>
QString text_of(const Name& name) {
    // The branch is settled at compile time: the one not taken is discarded for that `Name`, so
    // each conversion meets only the string type that it accepts.
    if constexpr (std::is_same_v<typename Name::value_type, wchar_t>) {
        return QString::fromStdWString(name);
    } else {
        return QString::fromStdString(name);
    }
}

// One line for each listed entry (a folder's name ends in a separator), and how many more were counted.
QStringList detail_lines(const downloads::DownloadsListing& listing) {
    // With a count of 250 and 200 listed entries, this gives 200 lines and then "... y 50 más".
    // The order of the listing is kept.
    QStringList lines;
    for (const downloads::DownloadsEntry& entry : listing.entries) {
        QString name = text_of(entry.name.native());
        if (entry.folder) {
            name += QDir::separator();
        }
        // Stays as the date when the entry carries no modification time.
        QString date = QStringLiteral("fecha desconocida");
        if (entry.modified) {
            // Floor goes down on both sides of the epoch: 1.5 ms gives 1, and -1.5 ms gives -2,
            // where a plain cast would give -1.
            const auto milliseconds =
                std::chrono::floor<std::chrono::milliseconds>(entry.modified->time_since_epoch()).count();
            date = QDateTime::fromMSecsSinceEpoch(milliseconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        }
        // All three texts go into one `arg` call, which replaces the markers in a single pass.
        // With chained calls, a file named "a%2.txt" would have its own "%2" filled in with the
        // size.
        lines << QStringLiteral("%1 · %2 MB · %3").arg(name, megabytes_text::shortest(entry.size_mb), date);
    }
    // The size is made signed before the subtraction, so a missing count, read as 0, gives a
    // negative number and no extra line instead of wrapping round to a huge one.
    const auto more = listing.status.count.value_or(0) - static_cast<std::int64_t>(listing.entries.size());
    if (more > 0) {
        lines << QStringLiteral("... y %1 más").arg(more);
    }
    return lines;
}

}  // namespace

// The order matters: the card comes first, since everything else is placed in it, and both
// controls and the status label must exist before they are tied together and the first refresh
// writes to the label.
DownloadsView::DownloadsView(QWidget* master) : QFrame(master) {
    setObjectName(QStringLiteral("downloads_view"));
    card_look::place_in_holder(this, master);
    card = card_look::add_card(this, QMargins(12, 8, 12, 8));

    card_look::add_title(card, QStringLiteral("Limpiar carpeta Descargas"));
    description_label = card_look::add_description(
        card, QStringLiteral("Elimina archivos de la carpeta Descargas que tengan más de %1 días de antigüedad.")
                  .arg(downloads::DAYS_OLD));
    _separator();

    include_folders_checkbox =
        new QCheckBox(QStringLiteral("Incluir carpetas antiguas (solo si todo su contenido es antiguo)"), card);
    include_folders_checkbox->setObjectName(QStringLiteral("include_folders_checkbox"));
    QFont checkbox_font = include_folders_checkbox->font();
    checkbox_font.setPixelSize(13);
    include_folders_checkbox->setFont(checkbox_font);
    card_look::pack(card, include_folders_checkbox, {18, 12, 18, 12});
    connect(include_folders_checkbox, &QCheckBox::toggled, this, [this](bool checked) {
        // Stored before the refresh, which reads this field and not the check box.
        include_folders_var = checked;
        refresh_status();
    });

    status_label = card_look::add_status_line(card, {18, 0, 18, 14});

    clean_button = card_look::add_clean_button(card, button_texts.idle, {18, 0, 18, 18});
    connect(clean_button, &QPushButton::clicked, this, &DownloadsView::on_button_clicked);
    // The check box too: a toggle changes the status line, which a screen reader then reads out on it.
    status_line::describe(include_folders_checkbox, status_label);
    status_line::describe(clean_button, status_label);

    refresh_status();
}

void DownloadsView::_separator() {
    card_look::add_separator(card);
}

void DownloadsView::refresh_status() {
    // Kept in a local because the lambda below reads the size from it by reference. A missing size
    // is shown as 0.0 MB.
    const auto status = downloads::get_downloads_status(include_folders_var);
    status_line::set_count(status_label, status.ok, status.count, QStringLiteral("Estado: nada que limpiar"),
                           [&status](std::int64_t count) {
                               return QStringLiteral("Estado: %1 elementos · %2 MB")
                                   .arg(count)
                                   .arg(megabytes_text::shortest(status.size_mb.value_or(0.0)));
                           });
}

void DownloadsView::on_button_clicked() {
    // Copied once, so that the listing, the dialog's text and the deletion all use the same
    // choice, even if the check box changes later.
    const bool include_folders = include_folders_var;
    const auto listing = downloads::list_downloads(include_folders);
    const auto& status = listing.status;
    if (!status.ok) {
        show_info_popup(error_title, error_message);
        return;
    }
    // A missing count is treated like 0, so the dereference in the last line always has a value.
    if (status.count.value_or(0) == 0) {
        show_info_popup(QStringLiteral("Nada que limpiar"),
                        QStringLiteral("No hay archivos o carpetas antiguas que eliminar."));
        return;
    }
    show_confirmation(*status.count, include_folders, detail_lines(listing));
}

void DownloadsView::show_info_popup(const QString& title, const QString& message) {
    show_info_dialog(this, title, message);
}

void DownloadsView::show_confirmation(std::int64_t count, bool include_folders, const QStringList& details) {
    // Empty when folders stay out, so "%3" then vanishes and the blank line before the warning
    // remains.
    const QString folders_note = include_folders ? QStringLiteral("\n\nSe incluirán carpetas antiguas.") : QString();
    const QString message = QStringLiteral(
                                "Se eliminarán %1 elementos con más de %2 días.%3\n\n"
                                "Esta acción no se puede deshacer.")
                                .arg(count)
                                .arg(downloads::DAYS_OLD)
                                .arg(folders_note);
    // The callback holds its own copy of the choice, which stays valid after this function
    // returns.
    show_confirmation_dialog(
        this, QSize(440, 220), 24, message, QStringLiteral("Eliminar"),
        [this, include_folders](ConfirmationDialog* dialog) { start_clean(dialog, include_folders); }, details);
}

void DownloadsView::start_clean(ConfirmationDialog* dialog, bool include_folders) {
    dialog->close();
    // Only the flag goes to the worker, not the listing or the confirmed count. The work captures
    // no `this`; the second callback does, since it updates the card.
    if (!card_worker::start(
            card, clean_button, button_texts, [include_folders] { _clean(include_folders); }, [this] { finish(); })) {
        // Nothing was deleted and the button is back: the status line keeps what it showed.
        show_info_popup(error_title, start_error_message);
    }
}

void DownloadsView::_clean(bool include_folders) {
    downloads::clean_downloads(include_folders);  // its record is not reported: the fresh status shows what is left
}

// If the run included folders and the box was unticked meanwhile, the line now counts without
// folders.
void DownloadsView::finish() {
    refresh_status();
}

}  // namespace tarvelo
