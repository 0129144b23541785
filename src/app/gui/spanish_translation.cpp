// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/spanish_translation.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace tarvelo {

bool install_spanish_translation(QCoreApplication& app) {
    // Only Qt's words change; the locale is left alone, and the app prints its numbers without it.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/translations/qtbase_es.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace tarvelo
