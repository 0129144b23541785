// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/command_line.h"

#include <cstdio>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "app/gui/spanish_translation.h"

namespace tarvelo::command_line {

std::optional<int> answer_help_or_version(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // Options of its own rather than Qt's help option, whose --help-all would list Qt's options, which the
    // app never reads.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Utilidades de escritorio: vacía la papelera, limpia Descargas y convierte imágenes a WebP."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda y termina."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Muestra la versión y termina."));
    parser.addOption(help);
    parser.addOption(version);
    // Every other argument is ignored, as it always was: a failed parse only means that one was given.
    static_cast<void>(parser.parse(arguments));
    if (!parser.isSet(help) && !parser.isSet(version)) {
        return std::nullopt;
    }

    // A console answer needs no display: a core application, only for the name, version and translation.
    int core_argc = 1;
    char* core_argv[] = {argv[0], nullptr};
    QCoreApplication app(core_argc, core_argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvelo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVELO_VERSION));
    install_spanish_translation(app);
    // Printed here rather than through showHelp(), which ends the process from inside with exit().
    const QString answer = parser.isSet(help) ? parser.helpText()
                                              : QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                                              QCoreApplication::applicationVersion());
    return std::fputs(answer.toLocal8Bit().constData(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace tarvelo::command_line
