// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/spanish_translation.h"

#include <array>
#include <cstring>

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace tarvelo::spanish_translation {
namespace {

struct Word {
    const char* context;
    const char* source;
    const char* spanish;
};

// The app's own words for Qt's texts: those that Qt's Spanish catalogue lacks (the type column of Qt's file
// dialog, whose context Qt 6 renamed), and "archivo" and "carpeta", which the app says everywhere, in place of
// the catalogue's "fichero" and "directorio" in the dialogs that the app opens.
constexpr std::array words{
    Word{"QAbstractFileIconProvider", "Folder", "Carpeta"},
    Word{"QAbstractFileIconProvider", "File Folder", "Carpeta"},
    Word{"QAbstractFileIconProvider", "File", "Archivo"},
    Word{"QAbstractFileIconProvider", "Drive", "Unidad"},
    Word{"QAbstractFileIconProvider", "Shortcut", "Acceso directo"},
    Word{"QAbstractFileIconProvider", "Unknown", "Desconocido"},
    Word{"QFileDialog", "Find Directory", "Buscar carpeta"},
    Word{"QFileDialog", "Directory:", "Carpeta:"},
    Word{"QFileDialog", "Directories", "Carpetas"},
    Word{"QFileDialog", "Parent Directory", "Carpeta superior"},
    Word{"QFileDialog", "Go to the parent directory", "Ir a la carpeta superior"},
    Word{"QFileDialog", "File &name:", "&Nombre de archivo:"},
    Word{"QFileDialog", "Files of type:", "Archivos de tipo:"},
    Word{"QFileDialog", "All Files (*)", "Todos los archivos (*)"},
    Word{"QFileDialog", "Show &hidden files", "Mostrar los arc&hivos ocultos"},
    Word{"QFileDialog", "Could not delete directory.", "No se pudo borrar la carpeta."},
    Word{"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
         "%1\nNo se encontró la carpeta.\nCompruebe que el nombre de la carpeta es correcto."},
    Word{"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
         "%1\nNo se encontró el archivo.\nCompruebe que el nombre del archivo es correcto."},
    Word{"QFileSystemModel", "Invalid filename", "Nombre de archivo no válido"},
};

// Installed after Qt's catalogue, so asked first: what it has no word for falls through to Qt's.
class AppWords : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source_text, const char* /*disambiguation*/,
                      int /*n*/) const override {
        for (const Word& word : words) {
            if (std::strcmp(word.context, context) == 0 && std::strcmp(word.source, source_text) == 0) {
                return QString::fromUtf8(word.spanish);
            }
        }
        return {};
    }

    bool isEmpty() const override { return false; }
};

}  // namespace

bool install(QCoreApplication& app) {
    // Qt's own texts follow the locale too (the types of files in its file dialog); the app writes its own
    // figures without it, with a full stop as the decimal mark.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    auto* qt_words = new QTranslator(&app);
    if (!qt_words->load(QStringLiteral(":/translations/qtbase_es.qm"))) {
        delete qt_words;
        return false;
    }
    return QCoreApplication::installTranslator(qt_words) && QCoreApplication::installTranslator(new AppWords(&app));
}

}  // namespace tarvelo::spanish_translation
