// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/graphical_session.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QString>
#include <QtGlobal>

namespace tarvelo::graphical_session {
namespace {

constexpr const char* no_display_text =
    "tarvelo: se necesita una sesión gráfica para mostrar la ventana, y no se pudo abrir ninguna pantalla.\n";

// Qt's messages while it sets up the display: passed on once that has worked, dropped if it fails, since they
// only say in English why it failed.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

std::vector<HeldMessage>& held_messages() {
    static std::vector<HeldMessage> held;
    return held;
}

void hold_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt gives up on the display and would abort the process once this returns.
        std::fputs(no_display_text, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    held_messages().push_back({type, context.category != nullptr ? context.category : "", text});
}

}  // namespace

std::unique_ptr<QApplication> open(int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(hold_message);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    for (const HeldMessage& message : held_messages()) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
    held_messages().clear();
    return app;
}

}  // namespace tarvelo::graphical_session
