// SPDX-License-Identifier: GPL-3.0-or-later
#include <functional>
#include <ostream>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/gui/confirmation_dialog.h"
#include "app/gui/info_dialog.h"
#include "app/gui/message_box.h"
#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

// The fixture's confirmation callback works on `actions` through a captured `this`, so a dialog
// must not outlive the fixture. Dialogs are opened against `parent`, and a closed one goes away
// only when pending deletions are flushed.
class DialogsTest : public ::testing::Test {
protected:
    // GoogleTest calls this before it destroys the fixture's members, so dialogs that were closed
    // but not yet deleted go while `parent` still exists.
    void TearDown() override { test_support::flush_deletions(); }

    // The callback counts its run and then closes the dialog through the pointer it is handed, so
    // a confirmed dialog ends like a cancelled one, except that `actions` has gone up by one.
    ConfirmationDialog* open_confirmation() {
        auto* dialog = show_confirmation_dialog(&parent, QSize(440, 220), 24, QStringLiteral("¿Seguro?"),
                                                QStringLiteral("Eliminar"), [this](ConfirmationDialog* shown) {
                                                    ++actions;
                                                    shown->close();
                                                });
        dialog->activateWindow();
        // The tests read the focus widget and send keys to it, so the window has to be active
        // first. EXPECT is used because ASSERT returns without a value and does not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return dialog;
    }
    // Presses a key where the keyboard focus is, as a user would.
    static void press(QWidget* window, Qt::Key key) { QTest::keyClick(window->focusWidget(), key); }

    QWidget parent;
    // Runs of the action callback since the last reset; cancelling must leave it unchanged.
    int actions = 0;
};

TEST_F(DialogsTest, ConfirmationIsModalFixedAndFocusesCancelar) {
    auto* dialog = open_confirmation();
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirmación"));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    // The focus starts on the harmless choice, so Enter pressed by reflex cancels.
    EXPECT_EQ(dialog->focusWidget()->objectName(), QStringLiteral("cancel_button"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("cancel_button"))->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("cancel_button"))->width(), 120);
}

TEST_F(DialogsTest, EnterAndEscapeCancelUntilTheActionButtonHasTheFocus) {
    struct Case {
        const char* keys;
        std::vector<Qt::Key> presses;
        int actions;
    };
    // Cancelar has the focus at first, so Enter alone gives 0 actions. Tab moves to the action
    // button, where Enter or Space gives 1, while Escape still cancels and gives 0.
    for (const Case& c :
         {Case{"Enter", {Qt::Key_Return}, 0}, Case{"Escape", {Qt::Key_Escape}, 0},
          Case{"Tab, Escape", {Qt::Key_Tab, Qt::Key_Escape}, 0}, Case{"Tab, Enter", {Qt::Key_Tab, Qt::Key_Return}, 1},
          Case{"Tab, Space", {Qt::Key_Tab, Qt::Key_Space}, 1}}) {
        SCOPED_TRACE(c.keys);
        // The counter belongs to the fixture, not to the dialog, so without this reset the last
        // case would read 2 instead of 1.
        actions = 0;
        // A QPointer turns null when its dialog is deleted, which is what the check below reads; a
        // raw pointer would be left dangling.
        QPointer<ConfirmationDialog> dialog = open_confirmation();
        for (const Qt::Key key : c.presses) {
            // The focus widget is looked up again for each key, so a key after Tab lands on the
            // button that Tab moved to.
            press(dialog, key);
        }
        test_support::flush_deletions();
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(actions, c.actions);
    }
}

TEST_F(DialogsTest, InfoDialogClosesWithAceptarEnterOrEscape) {
    // Space does nothing to a dialog itself, only to a button that has the focus, so this case
    // shows that the focus starts on the button.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space}) {
        QPointer<InfoDialog> dialog = show_info_dialog(&parent, QStringLiteral("Error"), QStringLiteral("Algo falló."));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_EQ(dialog->size(), QSize(420, 180));
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        press(dialog, key);
        test_support::flush_deletions();
        EXPECT_TRUE(dialog.isNull());
    }
}

// Brings the two show functions, which take different arguments, down to one signature, so that a
// single test body can check both dialogs.
struct MessageCase {
    const char* name;
    std::function<QDialog*(QWidget* parent, const QString& message)> open;
    int wrap_width;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `MessageCase`. Without it a parameter would be printed as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogMessageTest : public testing::TestWithParam<MessageCase> {
protected:
    void TearDown() override { test_support::flush_deletions(); }

    QWidget parent;
};

TEST_P(DialogMessageTest, MessageIsCentredAtSize13AndWrapsAtItsWidthAboveTheButtons) {
    const QString message = QStringLiteral("Se eliminarán 2 elementos.\n\nEsta acción no se puede deshacer.");
    QDialog* dialog = GetParam().open(&parent, message);
    const auto* label = dialog->findChild<QLabel*>(QStringLiteral("message_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), message);
    EXPECT_EQ(label->font().pixelSize(), 13);
    EXPECT_FALSE(label->font().bold());
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->width(), GetParam().wrap_width);
    // Doubling x avoids a division that would hide an odd pixel. For the info dialog, 420 wide
    // with a 360 label, x must be 30: 30 * 2 + 360 = 420. For the confirmation, 30 * 2 + 380 =
    // 440.
    EXPECT_EQ(label->x() * 2 + label->width(), dialog->width());  // centred
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // QRect::bottom() is the last row inside the rectangle, so a label ending on row 99 passes
        // with a button starting on row 100, and any shared row fails.
        EXPECT_LT(label->geometry().bottom(), button->geometry().top());
    }
    dialog->close();
}

// The last argument names each case after `name`, which must therefore be unique and hold only
// characters that GoogleTest allows in a test name.
INSTANTIATE_TEST_SUITE_P(BothDialogs, DialogMessageTest,
                         testing::Values(MessageCase{"Info",
                                                     [](QWidget* parent, const QString& message) -> QDialog* {
                                                         return show_info_dialog(parent, QStringLiteral("Error"),
                                                                                 message);
                                                     },
                                                     360},
                                         MessageCase{"Confirmation",
                                                     [](QWidget* parent, const QString& message) -> QDialog* {
                                                         // This callback has to be passed but does not run
                                                         // here: the test closes the dialog itself without
                                                         // pressing a button.
                                                         return show_confirmation_dialog(
                                                             parent, QSize(440, 200), 28, message,
                                                             QStringLiteral("Vaciar"),
                                                             [](ConfirmationDialog* shown) { shown->close(); });
                                                     },
                                                     380}),
                         [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// Every message the two cleaning cards show, in the dialog and at the size each card gives it.
struct ShownMessage {
    const char* message;
    QSize size;  // the confirmation dialog's; the info dialog's is always 420 by 180
    // Handed on unchanged to show_confirmation_dialog(); the cases pair 28 with the 200-high
    // dialog and 24 with the 220-high one.
    int message_space;
};

class DialogMessageWholeTest : public testing::Test {
protected:
    void TearDown() override { test_support::flush_deletions(); }

    // The label shows every wrapped line whole, within the dialog and above its buttons; the dialog keeps
    // `size` unless the message needs more.
    static void expect_whole(QDialog* dialog, QSize size) {
        const auto* label = dialog->findChild<QLabel*>(QStringLiteral("message_label"));
        // ASSERT leaves only this helper, not the test that called it, so the caller's own checks
        // still run after a failure here.
        ASSERT_NE(label, nullptr);
        SCOPED_TRACE(label->text().toStdString());
        // heightForWidth() gives the height the wrapped text needs at the label's present width; a
        // lower label would cut off its last lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_TRUE(dialog->rect().contains(label->geometry()));
        for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
            EXPECT_LT(label->geometry().bottom(), button->geometry().top());
            EXPECT_TRUE(dialog->rect().contains(button->geometry()));
        }
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        // Only a lower bound, because a long message may enlarge the dialog. Callers that expect
        // the exact size check it themselves.
        EXPECT_GE(dialog->width(), size.width());
        EXPECT_GE(dialog->height(), size.height());
    }

    QWidget parent;
};

TEST_F(DialogMessageWholeTest, EveryInfoMessageShowsWhole) {
    for (const char* message :
         {"No se pudo consultar el estado de la papelera.", "La papelera ya está vacía.",
          "No se pudo consultar el estado de la carpeta Descargas.",
          "No hay archivos o carpetas antiguas que eliminar.", "No se pudo iniciar el vaciado de la papelera.",
          "No se pudo iniciar la limpieza de la carpeta Descargas."}) {
        QDialog* dialog = show_info_dialog(&parent, QStringLiteral("Error"), QString::fromUtf8(message));
        expect_whole(dialog, QSize(420, 180));
        EXPECT_EQ(dialog->size(), QSize(420, 180));  // none needs more than the usual size
        dialog->close();
    }
}

TEST_F(DialogMessageWholeTest, EveryConfirmationShowsWhole) {
    // The count has 19 digits, the largest value of a signed 64-bit integer, so the messages are
    // tried at about their longest.
    for (const ShownMessage& shown :
         {ShownMessage{"Se eliminarán 9223372036854775807 elementos de la papelera.\n\nEsta acción no se puede "
                       "deshacer.",
                       QSize(440, 200), 28},
          ShownMessage{"Se eliminarán 9223372036854775807 elementos con más de 30 días.\n\nEsta acción no se puede "
                       "deshacer.",
                       QSize(440, 220), 24},
          ShownMessage{"Se eliminarán 9223372036854775807 elementos con más de 30 días.\n\nSe incluirán carpetas "
                       "antiguas.\n\nEsta acción no se puede deshacer.",
                       QSize(440, 220), 24}}) {
        QDialog* dialog =
            show_confirmation_dialog(&parent, shown.size, shown.message_space, QString::fromUtf8(shown.message),
                                     QStringLiteral("Eliminar"), [](ConfirmationDialog* open) { open->close(); });
        expect_whole(dialog, shown.size);
#ifndef _WIN32
        // With the Linux test fonts none needs more than its card gives it; Windows' fonts differ from machine to
        // machine (under Wine the longest takes one pixel more), and there only wholeness is required.
        EXPECT_EQ(dialog->size(), shown.size);
#endif
        dialog->close();
    }
}

TEST_F(DialogMessageWholeTest, AMessageLongerThanTheDialogMakesItTaller) {
    // The sentence has 44 characters with its trailing space, so twelve of them make 528, far more
    // than fits at the usual height.
    const QString long_message = QStringLiteral("Una línea de texto que no cabe en una sola. ").repeated(12);
    QDialog* info = show_info_dialog(&parent, QStringLiteral("Error"), long_message);
    expect_whole(info, QSize(420, 180));
    EXPECT_GT(info->height(), 180);
    // The info dialog grows in height only; its width stays at 420 however long the message is.
    EXPECT_EQ(info->width(), 420);
    info->close();

    QDialog* confirmation =
        show_confirmation_dialog(&parent, QSize(440, 200), 28, long_message, QStringLiteral("Vaciar"),
                                 [](ConfirmationDialog* open) { open->close(); });
    expect_whole(confirmation, QSize(440, 200));
    EXPECT_GT(confirmation->height(), 200);
    confirmation->close();
}

// A message box's icon is drawn for its screen's pixels, not a small bitmap enlarged. CTest runs this again at twice
// the scale, as MessageBoxIconsAtTwiceTheScale.
TEST(MessageBoxIconTest, IsDrawnForTheScreensPixelRatio) {
    // Without the variable the test expects a screen ratio of exactly 1, so it relies on a test
    // screen that is not scaled in some other way.
    const double scale =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    QWidget parent;
    parent.show();
    using Show = QMessageBox::StandardButton (*)(QWidget*, const QString&, const QString&);
    for (const Show show : {&message_box::warning, &message_box::information}) {
        QPixmap icon;
        // Zero is no valid ratio, so if the callback below never runs, the first check fails
        // instead of passing by chance.
        qreal box_ratio = 0;
        // Arranged before show(), which returns the user's answer and so does not come back while
        // the box is still waiting for one.
        test_support::when_shown([] { return QApplication::activeModalWidget(); },
                                 [&](QWidget* box) {
                                     // The icon and the ratio are copied out while the box is up,
                                     // because the test has no pointer to it afterwards. The cast
                                     // relies on the active modal widget being the message box.
                                     icon = static_cast<QMessageBox*>(box)->iconPixmap();
                                     box_ratio = box->devicePixelRatioF();
                                 });
        show(&parent, QStringLiteral("Título"), QStringLiteral("Mensaje"));
        EXPECT_EQ(box_ratio, scale);
        EXPECT_EQ(icon.devicePixelRatio(), scale);
        EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(32, 32));
        // At scale 2 the icon must hold 64 by 64 pixels and still measure 32 by 32 in the layout;
        // a plain 32 by 32 bitmap would fail here.
        EXPECT_EQ(icon.size(), QSize(32, 32) * scale);
    }
}

}  // namespace
}  // namespace tarvelo
