// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/skipped_details.h"

#include <filesystem>
#include <iterator>
#include <string_view>
#include <type_traits>

#include <QDir>
#include <QStringList>

namespace tarvelo::skipped_details {
namespace {

using phototowebp::SkipReason;

struct Group {
    SkipReason reason;
    const char* heading;  // one sentence with no colon of its own: the list after it takes one
};

// In the order a user reads them: what was never a picture to convert, then what was, but stays.
constexpr Group groups[] = {
    {SkipReason::damaged, "Dañadas o incompletas"},
    {SkipReason::not_a_picture, "No son imágenes en un formato compatible"},
    {SkipReason::extension, "Su extensión no es una de las admitidas"},
    {SkipReason::too_large, "Demasiado grandes para convertirlas"},
    {SkipReason::several_pictures, "Se conservan porque contienen varias imágenes y solo se convirtió la primera"},
    {SkipReason::metadata, "Se convirtieron y se conservan porque su perfil de color o sus metadatos no caben en WebP"},
    {SkipReason::attributes,
     "Se convirtieron y se conservan porque sus atributos de archivo no pudieron pasar a su archivo WebP"},
    {SkipReason::shared_output, "Se conservan porque comparten el nombre de su archivo WebP con otra"},
    {SkipReason::unlisted_folder,
     "Se convirtieron y se conservan porque una carpeta que no se pudo leer podría "
     "tener otra con su mismo nombre WebP"},
    {SkipReason::changed, "Se conservan porque cambiaron durante la conversión"},
    {SkipReason::not_deleted, "No se pudieron eliminar y su archivo WebP se conserva"},
    {SkipReason::unreadable, "No se pudieron leer"},
    {SkipReason::not_written, "No se pudo escribir su archivo WebP"},
};

// The extensions that the engine takes, in the order of the alphabet, as a user looks one up: "(.bmp, .gif, ...)".
QString admitted_extensions() {
    QStringList extensions;
    for (const std::string_view extension : phototowebp::SUPPORTED_EXTENSIONS) {
        extensions.append(QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size())));
    }
    extensions.sort();
    return QStringLiteral(" (") + extensions.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString heading(const Group& group) {
    QString text = QString::fromUtf8(group.heading);
    if (group.reason == SkipReason::extension) {
        text += admitted_extensions();
    }
    return text + QLatin1Char(':');
}

// A path as the system names it: UTF-16 as it stands on Windows, UTF-8 elsewhere.
template <typename Name>
QString text_of(const Name& name) {
    // The branch has to be chosen at compile time: each conversion accepts only its own string
    // type, and the unused one is never instantiated.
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
                lines.append(heading(group));
                headed = true;
            }
            lines.append(QStringLiteral("  ") + text_of(result.skipped[i].native()));
            ++listed;
        }
    }
    if (listed < count) {
        lines.append(QString());
        lines.append(QStringLiteral("... y %1 más").arg(count - listed));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace tarvelo::skipped_details
