// SPDX-License-Identifier: GPL-3.0-or-later
// The message boxes as they are shown: their width under a window manager's title bar, and the details behind
// their "show details" button. CTest runs these again at twice the scale, as MessageBoxesAtTwiceTheScale.
#include <functional>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include "app/gui/message_box.h"
#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

// Runs `look` on the box that `show` opens, while it is open; the box is closed afterwards.
void look_at_box(const std::function<void()>& show, const std::function<void(QMessageBox*)>& look) {
    test_support::when_shown([] { return QApplication::activeModalWidget(); },
                             [&look](QWidget* box) { look(static_cast<QMessageBox*>(box)); });
    show();
}

// Qt's own button that opens the details: the one that is none of the box's standard buttons.
QAbstractButton* details_button(const QMessageBox* box) {
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (box->standardButton(button) == QMessageBox::NoButton) {
            return button;
        }
    }
    return nullptr;
}

// The width that a title bar needs: the title in bold, in the larger of Qt's title font and the box's, and room
// for the frame's icon and buttons (Windows draws its caption buttons 46 pixels wide).
int title_bar_width(const QMessageBox* box) {
    int title = 0;
    for (QFont font : {QApplication::font("QMdiSubWindowTitleBar"), box->font()}) {
        font.setBold(true);
        title = std::max(title, QFontMetrics(font).horizontalAdvance(box->windowTitle()));
    }
    return title + 3 * 46 + 16;
}

TEST(MessageBoxTitleTest, EveryBoxIsWideEnoughForItsTitleAndTheFramesButtons) {
    QWidget parent;
    parent.show();
    const QString message = QStringLiteral("Omitidas: 0");
    const std::function<void()> boxes[] = {
        [&] { message_box::warning(&parent, QStringLiteral("Atención"), message); },
        [&] { message_box::information(&parent, QStringLiteral("Resultado"), message); },
        [&] { message_box::information(&parent, QStringLiteral("Conversión completada"), message); },
        [&] {
            message_box::information(&parent, QStringLiteral("Conversión completada"), message,
                                     QStringLiteral("Dañadas o incompletas:\n  a.png"));
        },
    };
    for (const auto& show : boxes) {
        look_at_box(show, [](QMessageBox* box) {
            SCOPED_TRACE(box->windowTitle().toStdString());
            EXPECT_GE(box->width(), title_bar_width(box));
        });
    }
}

class MessageDetailsTest : public testing::Test {
protected:
    // Opens a completion box with `details`, opens its details as a user does, and runs `look` on their rows.
    void look_at_details(const QString& details, const std::function<void(QMessageBox*, QTreeView*)>& look) {
        look_at_box(
            [&] {
                message_box::information(&parent, QStringLiteral("Conversión completada"),
                                         QStringLiteral("Imágenes convertidas: 0"), details);
            },
            [&](QMessageBox* box) {
                QAbstractButton* button = details_button(box);
                ASSERT_NE(button, nullptr);
                QTest::mouseClick(button, Qt::LeftButton);
                auto* rows = box->findChild<QTreeView*>(QStringLiteral("details_view"));
                ASSERT_NE(rows, nullptr);
                ASSERT_TRUE(test_support::wait_until([rows] { return rows->isVisible(); }));
                look(box, rows);
            });
    }

    // The row of the `row`th heading, or of the `path`th path beneath it.
    static QModelIndex row_of(const QTreeView* rows, int heading, int path = -1) {
        const QModelIndex group = rows->model()->index(heading, 0);
        return path < 0 ? group : rows->model()->index(path, 0, group);
    }
    static QString text_of(const QModelIndex& row) { return row.data().toString(); }

    // The tooltip that the pointer resting on `row` brings up; empty when none.
    static QString tooltip_of(QTreeView* rows, const QModelIndex& row) {
        QToolTip::hideText();
        EXPECT_TRUE(test_support::wait_until([] { return !QToolTip::isVisible(); }));
        const QPoint at = rows->visualRect(row).center();
        QHelpEvent event(QEvent::ToolTip, at, rows->viewport()->mapToGlobal(at));
        QApplication::sendEvent(rows->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    QWidget parent;
};

// The paths of the details as a non-technical user reads them: one row each under its heading, a usual one whole,
// a longer one cut in its middle with the whole path in its tooltip; a heading wider than the box wraps.
TEST_F(MessageDetailsTest, EachPathHasOneRowUnderItsHeading) {
    parent.show();
    const QString usual =
        QDir::toNativeSeparators(QStringLiteral("/home/usuario/Imágenes/Vacaciones 2024/IMG_20240812_183455.jpg"));
    const QString longer = QDir::toNativeSeparators(QStringLiteral("/home/usuario/Imágenes/") +
                                                    QStringLiteral("Una carpeta de nombre largo/").repeated(8) +
                                                    QStringLiteral("IMG_20240812_183455.jpg"));
    const QString heading = QStringLiteral(
        "Se convirtieron y se conservan porque una carpeta que no se pudo leer "
        "podría tener otra con su mismo nombre WebP:");
    const QString details = QStringLiteral("Dañadas o incompletas:\n  ") + usual + QStringLiteral("\n  ") + longer +
                            QStringLiteral("\n\n") + heading + QStringLiteral("\n  ") + usual +
                            QStringLiteral("x\n\n... y 5 más");
    look_at_details(details, [&](QMessageBox* box, QTreeView* rows) {
        const QAbstractItemModel* model = rows->model();
        EXPECT_EQ(rows->accessibleName(), QStringLiteral("Detalles"));
        ASSERT_EQ(model->rowCount(), 3);
        EXPECT_EQ(text_of(row_of(rows, 0)), QStringLiteral("Dañadas o incompletas:"));
        EXPECT_EQ(text_of(row_of(rows, 1)), heading);
        EXPECT_EQ(text_of(row_of(rows, 2)), QStringLiteral("... y 5 más"));
        ASSERT_EQ(model->rowCount(row_of(rows, 0)), 2);
        ASSERT_EQ(model->rowCount(row_of(rows, 1)), 1);

        const int line = rows->fontMetrics().lineSpacing();
        const QModelIndex usual_row = row_of(rows, 0, 0);
        const QModelIndex longer_row = row_of(rows, 0, 1);
        EXPECT_EQ(text_of(usual_row), usual);
        EXPECT_EQ(text_of(longer_row), longer);
        for (const QModelIndex& path : {usual_row, longer_row, row_of(rows, 1, 0)}) {
            SCOPED_TRACE(text_of(path).toStdString());
            EXPECT_LT(rows->visualRect(path).height(), 2 * line);
        }
        EXPECT_GE(rows->visualRect(row_of(rows, 1)).height(), 2 * line);
        EXPECT_GT(rows->visualRect(usual_row).width(), rows->fontMetrics().horizontalAdvance(usual));
        EXPECT_TRUE(box->rect().contains(rows->mapTo(box, rows->rect().bottomRight())));
        EXPECT_EQ(rows->textElideMode(), Qt::ElideMiddle);
        EXPECT_EQ(tooltip_of(rows, longer_row), longer);
        EXPECT_EQ(tooltip_of(rows, usual_row), QString());
    });
}

// A selected path is copied whole, however it is cut on its row; so are several, one a line.
TEST_F(MessageDetailsTest, ASelectedPathIsCopiedWhole) {
    parent.show();
    const QString longer = QStringLiteral("/carpeta de nombre largo").repeated(12) + QStringLiteral("/foto.jpg");
    look_at_details(QStringLiteral("Dañadas o incompletas:\n  ") + longer + QStringLiteral("\n  /b.png"),
                    [&](QMessageBox*, QTreeView* rows) {
                        QApplication::clipboard()->clear();
                        // The shortcuts belong to the rows: they answer once the box is active and the rows hold
                        // the focus, which the window system grants in its own time.
                        rows->activateWindow();
                        rows->setFocus();
                        ASSERT_TRUE(test_support::wait_until([rows] { return rows->hasFocus(); }));
                        rows->setCurrentIndex(row_of(rows, 0, 0));
                        QTest::keySequence(rows, QKeySequence::Copy);
                        EXPECT_EQ(QApplication::clipboard()->text(), longer);

                        QTest::keySequence(rows, QKeySequence::SelectAll);
                        QTest::keySequence(rows, QKeySequence::Copy);
                        EXPECT_EQ(QApplication::clipboard()->text(),
                                  QStringLiteral("Dañadas o incompletas:\n") + longer + QStringLiteral("\n/b.png"));
                    });
}

}  // namespace
}  // namespace tarvelo
