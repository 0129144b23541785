// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/controllers/downloads_controller.h"
#include "app/gui/info_dialog.h"
#include "app/gui/main_window.h"
#include "app/gui/message_box.h"
#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

using test_support::tab_chain;

// Drives a real main window by keyboard. One test lists the controls that Tab reaches from the
// search box, each paired with the name a screen reader gets; the other sends Enter presses and
// counts the button clicks they cause. A widget without an accessible interface yields an empty
// name here, which then shows as a mismatch in the list. Both tests create the Downloads folder
// before they open the window.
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

    // The object name alone would not tell the two clean_button entries apart, so each is joined
    // to its accessible name.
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
    // Qt gives a widget the keyboard focus only in the active window, so hasFocus() below could
    // fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    search->setFocus();
    EXPECT_TRUE(search->hasFocus());
    // The key goes to the window, which moves the focus on from the widget that holds it, the
    // search box.
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("clean_button"));
}

// Enter and the keypad's Enter press a focused button of the window, as Space does; Enter held down presses it
// once, Ctrl+Enter not at all, and Enter in the search box does nothing.
TEST(KeyboardTest, EnterPressesTheFocusedButtonOfTheWindow) {
    std::filesystem::create_directories(downloads_controller::DOWNLOADS_PATH);
    MainWindow window;
    window.show();
    auto* search = window.findChild<QLineEdit*>(QStringLiteral("search_entry"));
    auto* downloads = window.findChild<QWidget*>(QStringLiteral("downloads_view"));
    // Another card has a clean_button too, so the lookup starts at the downloads view.
    auto* clean = downloads->findChild<QPushButton*>(QStringLiteral("clean_button"));
    auto* convert = window.findChild<QPushButton*>(QStringLiteral("convert_button"));
    // Drops what was recorded earlier, so that the first pass counts its own boxes alone.
    message_box::take_shown();

    struct Press {
        const char* what;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool repeated;
        int clicks;
    };
    for (const Press& press : {Press{"Enter", clean, Qt::Key_Return, Qt::NoModifier, false, 1},
                               Press{"keypad Enter", clean, Qt::Key_Enter, Qt::KeypadModifier, false, 1},
                               Press{"Enter held down", clean, Qt::Key_Return, Qt::NoModifier, true, 0},
                               Press{"Ctrl+Enter", clean, Qt::Key_Return, Qt::ControlModifier, false, 0},
                               Press{"Enter in the search box", search, Qt::Key_Return, Qt::NoModifier, false, 0},
                               Press{"Enter on the converter", convert, Qt::Key_Return, Qt::NoModifier, false, 1}}) {
        SCOPED_TRACE(press.what);
        int clicks = 0;
        // Both buttons feed one counter, so a click on the wrong one counts too; the dialog and
        // message box checks below tell which button it was.
        const QMetaObject::Connection counted = QObject::connect(clean, &QPushButton::clicked, [&] { ++clicks; });
        const QMetaObject::Connection counted_too = QObject::connect(convert, &QPushButton::clicked, [&] { ++clicks; });
        // The click is handled inside sendEvent, so the answer to the converter's box has to be
        // ready beforehand.
        if (press.target == convert) {
            message_box::set_next_answer(QMessageBox::Ok);
        }
        // This text hides the converter card, yet its row still works: sendEvent delivers straight
        // to the target, which needs neither focus nor visibility.
        search->setText(QStringLiteral("limpiar"));
        QKeyEvent down(QEvent::KeyPress, press.key, press.modifiers, QStringLiteral("\r"), press.repeated);
        QApplication::sendEvent(press.target, &down);
        QKeyEvent up(QEvent::KeyRelease, press.key, press.modifiers, QStringLiteral("\r"), press.repeated);
        QApplication::sendEvent(press.target, &up);
        // The lambdas hold a reference to this pass's counter, so they must not outlive it.
        QObject::disconnect(counted);
        QObject::disconnect(counted_too);

        EXPECT_EQ(clicks, press.clicks);
        auto* dialog = downloads->findChild<InfoDialog*>();
        EXPECT_EQ(dialog != nullptr, press.clicks == 1 && press.target == clean);
        if (dialog != nullptr) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Nada que limpiar"));
            dialog->close();
            // The closed dialog has to be gone before the next pass, or findChild would find it
            // again and a row that expects none would fail.
            test_support::flush_deletions();
        }
        EXPECT_EQ(message_box::take_shown().size(), press.target == convert ? 1U : 0U);
        EXPECT_EQ(search->text(), QStringLiteral("limpiar"));
    }
}

}  // namespace
}  // namespace tarvelo
