// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "app/gui/spanish_translation.h"
#include "app/utils/system/console.h"

namespace tarvelo::command_line {
namespace {

const QString help_name = QStringLiteral("help");
const QString version_name = QStringLiteral("version");

// Options of its own rather than Qt's help option, whose --help-all would list Qt's options, which the app
// never reads. Arguments that are no option are ignored, as they always were.
void describe_options(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Utilidades de escritorio: vacía la papelera, limpia Descargas y convierte imágenes a WebP."));
    parser.addOption({{QStringLiteral("h"), help_name}, QStringLiteral("Muestra esta ayuda y termina.")});
    parser.addOption({{QStringLiteral("v"), version_name}, QStringLiteral("Muestra la versión y termina.")});
}

bool print(const QString& text, console::Stream stream) {
    const QByteArray utf8 = text.toUtf8();
    return console::write({utf8.constData(), static_cast<std::size_t>(utf8.size())}, stream);
}

}  // namespace

std::optional<int> answer_on_console(int argc, char** argv) {
    QStringList arguments;
    for (const std::string& argument : console::arguments(argc, argv)) {
        arguments.append(QString::fromStdString(argument));
    }
    QCommandLineParser parser;
    describe_options(parser);
    const bool parsed = parser.parse(arguments);
    if (parsed && !parser.isSet(help_name) && !parser.isSet(version_name)) {
        return std::nullopt;
    }

    // A console answer needs no display: a core application, only for the name, version and translation. Its
    // first argument is the app's name rather than the path that started it, which the usage line repeats.
    char app_name[] = "tarvelo";
    int core_argc = 1;
    char* core_argv[] = {app_name, nullptr};
    QCoreApplication app(core_argc, core_argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvelo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVELO_VERSION));
    spanish_translation::install(app);

    if (!parsed) {
        // Parsed again now that Qt's words are Spanish: the parser words its error as it parses.
        QCommandLineParser spanish;
        describe_options(spanish);
        static_cast<void>(spanish.parse(arguments));
        print(QStringLiteral("%1: %2\nPruebe «%1 --help» para ver las opciones.\n")
                  .arg(QCoreApplication::applicationName(), spanish.errorText()),
              console::Stream::error);
        return 2;
    }
    // Printed here rather than through showHelp(), which ends the process from inside with exit().
    const QString answer = parser.isSet(help_name)
                               ? parser.helpText()
                               : QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                               QCoreApplication::applicationVersion());
    return print(answer, console::Stream::output) ? 0 : 1;
}

}  // namespace tarvelo::command_line
