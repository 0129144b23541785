// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/skipped_details.h"

#include <filesystem>
#include <iterator>
#include <type_traits>

#include <QDir>
#include <QStringList>

namespace tarvelo::skipped_details {
namespace {

using phototowebp::SkipReason;

struct Group {
    SkipReason reason;
    const char* heading;
};

// In the order a user reads them: what was never a picture to convert, then what was, but stays.
constexpr Group groups[] = {
    {SkipReason::damaged, "Dañadas o incompletas"},
    {SkipReason::not_a_picture, "No son imágenes en un formato compatible"},
    {SkipReason::too_large, "Demasiado grandes para convertirlas"},
    {SkipReason::several_pictures, "Contienen varias imágenes: se convirtió la primera y se conservan"},
    {SkipReason::metadata, "Su perfil de color o sus metadatos no caben en WebP: se convirtieron y se conservan"},
    {SkipReason::attributes,
     "Sus atributos de archivo no pudieron pasar a su archivo WebP: se convirtieron y se conservan"},
    {SkipReason::shared_output, "Comparten el nombre de su archivo WebP con otra: se conservan"},
    {SkipReason::unlisted_folder,
     "Una carpeta que no se pudo leer podría tener otra con su mismo nombre WebP: se convirtieron y se conservan"},
    {SkipReason::changed, "Cambiaron durante la conversión: se conservan"},
    {SkipReason::not_deleted, "No se pudieron eliminar: su archivo WebP se conserva"},
    {SkipReason::unreadable, "No se pudieron leer"},
    {SkipReason::not_written, "No se pudo escribir su archivo WebP"},
};

// A path as the system names it: UTF-16 as it stands on Windows, UTF-8 elsewhere.
template <typename Name>
QString text_of(const Name& name) {
    if constexpr (std::is_same_v<typename Name::value_type, wchar_t>) {
        return QDir::toNativeSeparators(QString::fromStdWString(name));
    } else {
        return QString::fromStdString(name);
    }
}

}  // namespace

QString text(const phototowebp::PhotoToWebPResult& result) {
    QStringList lines;
    int listed = 0;
    const auto count = static_cast<int>(result.skipped.size());
    for (const Group& group : groups) {
        bool headed = false;
        for (std::size_t i = 0; i < result.skipped.size() && listed < LINE_LIMIT; ++i) {
            if (i >= result.skip_reasons.size() || result.skip_reasons[i] != group.reason) {
                continue;
            }
            if (!headed) {
                if (!lines.isEmpty()) {
                    lines.append(QString());
                }
                lines.append(QString::fromUtf8(group.heading) + QLatin1Char(':'));
                headed = true;
            }
            lines.append(QStringLiteral("  ") + text_of(result.skipped[i].native()));
            ++listed;
        }
    }
    if (listed < count) {
        lines.append(QString());
        lines.append(QStringLiteral("… y %1 más").arg(count - listed));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace tarvelo::skipped_details
