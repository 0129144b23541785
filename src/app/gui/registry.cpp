// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/registry.h"

#include <array>

#include <QString>

#include "app/gui/views/downloads_view.h"
#include "app/gui/views/phototowebp_view.h"
#include "app/gui/views/trash_view.h"

namespace tarvelo::registry {
namespace {

using namespace std::string_view_literals;

// Holds the fixed table of utilities and the text matching behind the search box. Each entry joins
// an identifier, a name, a keyword list and a function that builds its card. A search lower-cases
// both the entry's text and the typed query, then looks for one inside the other. One template
// serves as builder for every card type, which must derive from QFrame and take the holder in its
// constructor.
template <typename View>
QFrame* make_view(QWidget* holder) {
    return new View(holder);
}

// An entry keeps only a view of its keywords, so these arrays must live as long as the program.
// Keywords are matched with their accents: "rápida" is not found by "rapida".
constexpr std::array trash_keywords{
    "papelera"sv, "basura"sv,  "borrar"sv,          "eliminar"sv, "vaciar"sv,          "limpiar"sv,
    "archivos"sv, "sistema"sv, "reciclaje"sv,       "trash"sv,    "recycle"sv,         "recycle bin"sv,
    "delete"sv,   "clean"sv,   "liberar espacio"sv, "espacio"sv,  "limpieza rápida"sv,
};

constexpr std::array downloads_keywords{
    "descargas"sv,         "descargados"sv,     "limpiar descargas"sv, "carpeta descargas"sv,
    "archivos antiguos"sv, "ordenar"sv,         "borrar archivos"sv,   "limpieza"sv,
    "downloads"sv,         "download folder"sv, "clean downloads"sv,   "old files"sv,
    "liberar espacio"sv,   "orden"sv,           "mantenimiento"sv,     "limpieza automática"sv,
};

constexpr std::array phototowebp_keywords{
    "jpg"sv,
    "jpeg"sv,
    "png"sv,
    "bmp"sv,
    "tiff"sv,
    "gif"sv,
    "webp"sv,
    "imagen"sv,
    "imagenes"sv,
    "foto"sv,
    "fotos"sv,
    "convertir"sv,
    "conversion"sv,
    "formato"sv,
    "cambiar formato"sv,
    "exportar"sv,
    "optimizar"sv,
    "comprimir"sv,
    "web"sv,
    "pagina web"sv,
    "portfolio"sv,
    "subir imagen"sv,
    "optimizar imagen"sv,
    "reducir peso"sv,
    "ahorrar espacio"sv,
    "image"sv,
    "images"sv,
    "photo"sv,
    "photos"sv,
    "convert"sv,
    "converter"sv,
    "compress"sv,
    "optimize"sv,
    "web images"sv,
};

// The order here is the order of the cards in the window.
const std::array entries{
    UtilityEntry{"trash"sv, "Papelera"sv, trash_keywords, &make_view<TrashView>},
    UtilityEntry{"downloads"sv, "Descargas"sv, downloads_keywords, &make_view<DownloadsView>},
    UtilityEntry{"phototowebp"sv, "Convertir imágenes a WebP"sv, phototowebp_keywords, &make_view<PhotoToWebPView>},
};

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Views the array above without copying it, so it has to refer to an object that lasts.
const std::span<const UtilityEntry> UTILITIES{entries};

QString search_text(const UtilityEntry& entry) {
    QString text = from_utf8(entry.name);
    for (const std::string_view keyword : entry.keywords) {
        // The space keeps neighbours from running together, though a query may still span two of
        // them: "basura borrar" finds the first entry.
        text += QLatin1Char(' ');
        text += from_utf8(keyword);
    }
    return text.toLower();
}

QString query_from(const QString& typed) {
    // Only the ends are trimmed, so " WebP " becomes "webp" but inner spaces count. A box of
    // spaces alone gives an empty query, which matches every entry.
    return typed.toLower().trimmed();
}

bool matches_query(const QString& search_text, const QString& query) {
    // The comparison is case-sensitive, so both texts must already be lower-cased. Part of a word
    // is enough: "pape" finds "papelera".
    return query.isEmpty() || search_text.contains(query);
}

}  // namespace tarvelo::registry
