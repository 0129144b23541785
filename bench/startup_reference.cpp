// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for the app's start-up: a minimal Qt Widgets window of the same size, launch to first paint.
// With --words it shows the words of the app's first view in the app's sizes and weights, each a plain label:
// what that costs above the bare window is the typography itself (a font engine for each size and weight, each
// text shaped once), and what the app costs above it is its own.
#include <cstring>

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "first_paint_exit.h"

namespace {

struct Text {
    const char* words;
    int pixel_size;  // 0: the default font
    bool bold;
    bool wrapped;
};

constexpr Text texts[] = {
    {"Tarvelo", 24, true, false},
    {"Utilidades de escritorio", 13, false, false},
    {"Vaciar papelera de reciclaje", 17, true, false},
    {"Elimina definitivamente todos los elementos de la papelera de reciclaje del sistema y libera espacio en "
     "disco.",
     13, false, true},
    {"Estado: —", 13, true, false},
    {"Limpiar carpeta Descargas", 17, true, false},
    {"Elimina archivos de la carpeta Descargas que tengan más de 30 días de antigüedad.", 13, false, true},
    {"Convertir imágenes a WebP", 17, true, false},
    {"Origen", 14, true, false},
    {"Ninguno seleccionado", 13, false, false},
    {"Calidad de imagen", 13, true, false},
    {"Mantener archivos originales", 0, false, false},
};

// The first view's words, one plain label each, and one button.
QWidget* words(QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    for (const Text& text : texts) {
        auto* label = new QLabel(QString::fromUtf8(text.words), column);
        if (text.pixel_size > 0) {
            QFont font = label->font();
            font.setPixelSize(text.pixel_size);
            font.setBold(text.bold);
            label->setFont(font);
        }
        label->setWordWrap(text.wrapped);
        label->setMaximumWidth(760);
        layout->addWidget(label);
    }
    layout->addWidget(new QPushButton(QStringLiteral("Vaciar papelera"), column));
    return column;
}

}  // namespace

int main(int argc, char** argv) {
    const bool with_words = argc > 1 && std::strcmp(argv[1], "--words") == 0;
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Reference"));
    window.setFixedSize(900, 600);
    window.setCentralWidget(with_words ? words(&window) : new QLabel(QStringLiteral("Reference"), &window));
    FirstPaintExit exit_on_paint;
    window.installEventFilter(&exit_on_paint);
    window.show();
    return QApplication::exec();
}
