// SPDX-License-Identifier: GPL-3.0-or-later
#include <functional>
#include <ostream>

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/gui/confirmation_dialog.h"
#include "app/gui/info_dialog.h"
#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

class DialogsTest : public ::testing::Test {
protected:
    void TearDown() override { test_support::flush_deletions(); }

    ConfirmationDialog* open_confirmation() {
        auto* dialog = show_confirmation_dialog(&parent, QSize(440, 220), 24, QStringLiteral("¿Seguro?"),
                                                QStringLiteral("Eliminar"), [this](ConfirmationDialog* shown) {
                                                    ++actions;
                                                    shown->close();
                                                });
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return dialog;
    }
    // Presses a key where the keyboard focus is, as a user would.
    static void press(QWidget* window, Qt::Key key) { QTest::keyClick(window->focusWidget(), key); }

    QWidget parent;
    int actions = 0;
};

TEST_F(DialogsTest, ConfirmationIsModalFixedAndFocusesCancelar) {
    auto* dialog = open_confirmation();
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirmación"));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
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
    for (const Case& c :
         {Case{"Enter", {Qt::Key_Return}, 0}, Case{"Escape", {Qt::Key_Escape}, 0},
          Case{"Tab, Escape", {Qt::Key_Tab, Qt::Key_Escape}, 0}, Case{"Tab, Enter", {Qt::Key_Tab, Qt::Key_Return}, 1},
          Case{"Tab, Space", {Qt::Key_Tab, Qt::Key_Space}, 1}}) {
        SCOPED_TRACE(c.keys);
        actions = 0;
        QPointer<ConfirmationDialog> dialog = open_confirmation();
        for (const Qt::Key key : c.presses) {
            press(dialog, key);
        }
        test_support::flush_deletions();
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(actions, c.actions);
    }
}

TEST_F(DialogsTest, InfoDialogClosesWithAceptarEnterOrEscape) {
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

struct MessageCase {
    const char* name;
    std::function<QDialog*(QWidget* parent, const QString& message)> open;
    int wrap_width;
};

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
    EXPECT_EQ(label->x() * 2 + label->width(), dialog->width());  // centred
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
        EXPECT_LT(label->geometry().bottom(), button->geometry().top());
    }
    dialog->close();
}

INSTANTIATE_TEST_SUITE_P(BothDialogs, DialogMessageTest,
                         testing::Values(MessageCase{"Info",
                                                     [](QWidget* parent, const QString& message) -> QDialog* {
                                                         return show_info_dialog(parent, QStringLiteral("Error"),
                                                                                 message);
                                                     },
                                                     360},
                                         MessageCase{"Confirmation",
                                                     [](QWidget* parent, const QString& message) -> QDialog* {
                                                         return show_confirmation_dialog(
                                                             parent, QSize(440, 200), 28, message,
                                                             QStringLiteral("Vaciar"),
                                                             [](ConfirmationDialog* shown) { shown->close(); });
                                                     },
                                                     380}),
                         [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelo
