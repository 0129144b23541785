// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/views/phototowebp_view.h"

#include <algorithm>
#include <type_traits>

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "app/gui/card_look.h"
#include "app/gui/card_worker.h"
#include "app/gui/colours.h"
#include "app/gui/elided_label.h"
#include "app/gui/file_dialog.h"
#include "app/gui/megabytes_text.h"
#include "app/gui/message_box.h"
#include "app/gui/sized_label.h"
#include "app/gui/skipped_details.h"

namespace tarvelo {
namespace {

const card_worker::ButtonTexts button_texts{QStringLiteral("Convertir a WebP"), QStringLiteral("Convirtiendo...")};

constexpr int lowest_quality = 10;
constexpr int highest_quality = 100;
constexpr int quality_step = 10;
constexpr int start_quality = 80;

// Nearest of the slider's ten positions, a half going up.
int snapped_quality(int value) {
    const int snapped = (value + quality_step / 2) / quality_step * quality_step;
    return std::clamp(snapped, lowest_quality, highest_quality);
}

// The dialogs answer with forward slashes on every system; paths go on in the system's own form and encoding,
// through no conversion that could refuse a name: UTF-16 as it stands on Windows, whose names may hold a lone
// surrogate, and UTF-8 elsewhere.
std::filesystem::path to_path(const QString& picked) {
    const QString native = QDir::toNativeSeparators(picked);
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
        return native.toStdWString();
    } else {
        return native.toStdString();
    }
}

// A picked path on one line in the hint colour. It may be longer than the card: the label then keeps the card's
// width and cuts the path in its middle, so that its start and its last name show.
ElidedLabel* make_path_label(const QString& text, const char* object_name, QWidget* parent) {
    auto* label = new ElidedLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    label->setObjectName(QLatin1String(object_name));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    colours::set_text_colour(label, colours::shown(colours::HINT_TEXT));
    return label;
}

QPushButton* make_picking_button(const QString& text, const char* object_name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(object_name));
    button->setFixedWidth(260);
    return button;
}

// The wait cursor over the whole app while the conversion holds the UI thread, restored on every way out.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

PhotoToWebPView::PhotoToWebPView(QWidget* master) : QFrame(master) {
    setObjectName(QStringLiteral("phototowebp_view"));
    _build_ui();
}

void PhotoToWebPView::_build_ui() {
    card_look::place_in_holder(this, parentWidget());
    card = card_look::add_card(this);

    card_look::add_title(card, QStringLiteral("Convertir imágenes a WebP"));
    card_look::add_description(card, QStringLiteral("Convierte imágenes comunes a formato WebP para reducir su "
                                                    "tamaño y optimizarlas para web o almacenamiento."));
    _separator();

    card_look::pack(card, sized_label::make(QStringLiteral("Origen"), 14, true, card), {18, 12, 18, 4});
    QPushButton* path_button =
        make_picking_button(QStringLiteral("Seleccionar archivo o carpeta"), "select_path_button", card);
    card_look::pack(card, path_button, {18, 0, 18, 0});
    connect(path_button, &QPushButton::clicked, this, &PhotoToWebPView::_select_path);
    path_label = make_path_label(QStringLiteral("Ninguno seleccionado"), "path_label", card);
    card_look::pack(card, path_label, {18, 4, 18, 10}, true);
    _separator();

    card_look::pack(card, sized_label::make(QStringLiteral("Opciones"), 14, true, card), {18, 12, 18, 4});
    QPushButton* output_button =
        make_picking_button(QStringLiteral("Seleccionar carpeta de salida (opcional)"), "select_output_button", card);
    card_look::pack(card, output_button, {18, 0, 18, 0});
    connect(output_button, &QPushButton::clicked, this, &PhotoToWebPView::_select_output_dir);
    output_label = make_path_label(QStringLiteral("Se guardará junto al archivo original"), "output_label", card);
    card_look::pack(card, output_label, {18, 4, 18, 10}, true);

    QLabel* quality_label = sized_label::make(QStringLiteral("Calidad de imagen"), 13, true, card);
    card_look::pack(card, quality_label, {18, 4, 18, 2});
    quality_slider = new QSlider(Qt::Horizontal, card);
    quality_slider->setObjectName(QStringLiteral("quality_slider"));
    quality_slider->setAccessibleName(quality_label->text());
    quality_label->setBuddy(quality_slider);
    quality_slider->setRange(lowest_quality, highest_quality);
    quality_slider->setSingleStep(quality_step);
    quality_slider->setPageStep(quality_step);
    quality_slider->setTickInterval(quality_step);
    quality_slider->setValue(start_quality);
    // Keys and clicks move by whole steps; a drag or a direct setValue can land between them, so the value
    // is brought back to the nearest step at once and the handle jumps from step to step.
    connect(quality_slider, &QSlider::valueChanged, this, [this](int value) {
        const int snapped = snapped_quality(value);
        if (snapped != value) {
            quality_slider->setValue(snapped);
        }
    });
    card_look::pack(card, quality_slider, {18, 0, 18, 10}, true);

    keep_original_checkbox = new QCheckBox(QStringLiteral("Mantener archivos originales"), card);
    keep_original_checkbox->setObjectName(QStringLiteral("keep_original_checkbox"));
    QFont checkbox_font = keep_original_checkbox->font();
    checkbox_font.setPixelSize(13);
    keep_original_checkbox->setFont(checkbox_font);
    keep_original_checkbox->setChecked(keep_original_var);
    // Unticked, it deletes: said where the pointer and a screen reader look, since nothing goes to the Trash.
    const QString deletes_for_good =
        QStringLiteral("Si la desmarca, cada original convertido se elimina de forma definitiva: no va a la papelera.");
    keep_original_checkbox->setToolTip(deletes_for_good);
    keep_original_checkbox->setAccessibleDescription(deletes_for_good);
    connect(keep_original_checkbox, &QCheckBox::toggled, this, [this](bool checked) { keep_original_var = checked; });
    card_look::pack(card, keep_original_checkbox, {18, 0, 18, 14});
    _separator();

    convert_button = new QPushButton(button_texts.idle, card);
    convert_button->setObjectName(QStringLiteral("convert_button"));
    convert_button->setFixedSize(220, 36);
    card_look::pack(card, convert_button, {18, 14, 18, 18});
    connect(convert_button, &QPushButton::clicked, this, &PhotoToWebPView::_run_conversion);
}

void PhotoToWebPView::_separator() {
    card_look::add_separator(card);
}

void PhotoToWebPView::_select_path() {
    QString picked = file_dialog::get_open_file_name(this);
    if (picked.isEmpty()) {
        picked = file_dialog::get_existing_directory(this);
    }
    if (picked.isEmpty()) {
        return;
    }
    selected_path = to_path(picked);
    path_label->set_full_text(QDir::toNativeSeparators(picked));
}

void PhotoToWebPView::_select_output_dir() {
    const QString picked = file_dialog::get_existing_directory(this);
    if (picked.isEmpty()) {
        return;
    }
    output_dir = to_path(picked);
    output_label->set_full_text(QDir::toNativeSeparators(picked));
}

int PhotoToWebPView::_quality() const {
    return snapped_quality(quality_slider->value());
}

void PhotoToWebPView::_run_conversion() {
    if (!selected_path) {
        message_box::warning(this, QStringLiteral("Atención"), QStringLiteral("Seleccione un archivo o carpeta"));
        return;
    }

    // The run holds the UI thread and nothing else is drawn meanwhile: the busy card (its button, and the ring of
    // the focus that it holds for the button) is drawn at once, before the run starts, and the wait cursor shows
    // that the window is working. All is idle again before any box opens.
    std::optional<phototowebp::PhotoToWebPResult> result;
    {
        const WaitCursor waiting;
        const card_worker::BusyButton busy(card, convert_button, button_texts);
        card->repaint();
        result = controller.run_conversion(*selected_path, _quality(), keep_original_var, output_dir);
    }

    if (!result) {
        message_box::information(this, QStringLiteral("Resultado"),
                                 QStringLiteral("No se encontraron imágenes compatibles."));
        return;
    }
    message_box::information(
        this, QStringLiteral("Conversión completada"),
        QStringLiteral("Imágenes convertidas: %1\nOmitidas: %2\nEspacio ahorrado: %3 MB")
            .arg(QString::number(result->converted.size()), QString::number(result->skipped.size()),
                 megabytes_text::saved(result->total_original_size, result->total_new_size)),
        skipped_details::text(*result));
}

}  // namespace tarvelo
