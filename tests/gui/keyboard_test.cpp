// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QLineEdit>
#include <QTest>

#include "app/controllers/downloads_controller.h"
#include "app/gui/main_window.h"
#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

using test_support::tab_chain;

QString accessible_name(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

TEST(KeyboardTest, TabWalksTheSearchBoxThenEachCardsControlsInOrderAndEveryOneHasAName) {
    std::filesystem::create_directories(downloads_controller::DOWNLOADS_PATH);
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("search_entry"));

    std::vector<QString> names;
    for (QWidget* control : tab_chain(search)) {
        names.push_back(control->objectName() + QLatin1Char('=') + accessible_name(control));
    }
    EXPECT_EQ(names, (std::vector<QString>{
                         QStringLiteral("search_entry=Buscar utilidad"),
                         QStringLiteral("clean_button=Vaciar papelera"),
                         QStringLiteral("include_folders_checkbox=Incluir carpetas antiguas (solo si todo su "
                                        "contenido es antiguo)"),
                         QStringLiteral("clean_button=Limpiar descargas"),
                         QStringLiteral("select_path_button=Seleccionar archivo o carpeta"),
                         QStringLiteral("select_output_button=Seleccionar carpeta de salida (opcional)"),
                         QStringLiteral("quality_slider=Calidad de imagen"),
                         QStringLiteral("keep_original_checkbox=Mantener archivos originales"),
                         QStringLiteral("convert_button=Convertir a WebP"),
                     }));

    // Tab really moves the keyboard focus along that chain.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    search->setFocus();
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("clean_button"));
}

}  // namespace
}  // namespace tarvelo
