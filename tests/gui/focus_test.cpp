// SPDX-License-Identifier: GPL-3.0-or-later
// Where the keyboard focus goes, and how a sighted keyboard user sees it.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/gui/card_worker_p.h"
#include "app/gui/colours.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/file_dialog.h"
#include "app/gui/info_dialog.h"
#include "app/gui/main_window.h"
#include "app/gui/message_box.h"
#include "support/card_under_test.h"
#include "support/contrast_ratio.h"
#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

using test_support::tab_chain;

using test_support::flush_deletions;
using test_support::wait_until;

const QColor ring = colours::from_hex(colours::FOCUS_RING);

// Whether a picture holds a ring in the ring's colour: two pixels deep on all four sides of the box that
// holds every pixel of that colour.
bool shows_ring(const QImage& picture) {
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) == ring) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    if (box.width() < 8 || box.height() < 8) {
        return false;
    }
    const auto is_ring = [&picture](int x, int y) { return picture.pixelColor(x, y) == ring; };
    const int middle_x = box.center().x();
    const int middle_y = box.center().y();
    return is_ring(box.left(), middle_y) && is_ring(box.left() + 1, middle_y) && is_ring(box.right(), middle_y) &&
           is_ring(box.right() - 1, middle_y) && is_ring(middle_x, box.top()) && is_ring(middle_x, box.top() + 1) &&
           is_ring(middle_x, box.bottom()) && is_ring(middle_x, box.bottom() - 1);
}

// A picture of `control` with the keyboard focus, and one without.
void expect_ring_only_with_focus(QWidget* control) {
    SCOPED_TRACE(control->objectName().toStdString());
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    EXPECT_TRUE(shows_ring(control->grab().toImage()));
    control->clearFocus();
    EXPECT_FALSE(shows_ring(control->grab().toImage()));
}

void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QCoreApplication::processEvents();  // lays the window out
}

TEST(FocusRingTest, StandsOutAgainstEveryColourThatAControlSitsOn) {
    for (const char* around :
         {colours::WINDOW_BACKGROUND, colours::FRAME_BACKGROUND, colours::FIELD_BACKGROUND, colours::ACCENT_BLUE}) {
        EXPECT_GE(test_support::contrast_ratio(ring, colours::from_hex(around)), 3.0) << around;
    }
}

class FocusTest : public test_support::CardUnderTest {
protected:
    void TearDown() override {
        card_worker::_use_thread_start({});
        window.reset();
        CardUnderTest::TearDown();
    }

    MainWindow& open_window() {
        window = std::make_unique<MainWindow>();
        activate(window.get());
        return *window;
    }
    QWidget* search() const { return window->findChild<QLineEdit*>(QStringLiteral("search_entry")); }
    QScrollArea* scroll() const { return window->findChild<QScrollArea*>(QStringLiteral("scroll")); }
    // Whether `control` lies wholly in the visible part of the scroll area.
    bool in_view(const QWidget* control) const {
        const QWidget* viewport = scroll()->viewport();
        const QRect where(control->mapTo(viewport, QPoint(0, 0)), control->size());
        return viewport->rect().contains(where);
    }
    // Presses and lets go a key through the window that has the keyboard focus, as the system does: each
    // event reaches the control that has the focus at that moment.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyPress(QGuiApplication::focusWindow(), key, modifiers);
        QTest::keyRelease(QGuiApplication::focusWindow(), key, modifiers);
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(FocusTest, EveryControlOfTheWindowAndOfTheDialogsShowsTheRing) {
    old_file("old.bin");
    open_window();
    for (QWidget* control : tab_chain(search())) {
        expect_ring_only_with_focus(control);
    }

    auto* info = show_info_dialog(window.get(), QStringLiteral("Error"), QStringLiteral("Algo falló."));
    activate(info);
    expect_ring_only_with_focus(info->findChild<QPushButton*>(QStringLiteral("accept_button")));
    info->close();
    auto* confirmation =
        show_confirmation_dialog(window.get(), QSize(440, 200), 28, QStringLiteral("¿Seguro?"),
                                 QStringLiteral("Vaciar"), [](ConfirmationDialog* open) { open->close(); });
    activate(confirmation);
    for (QPushButton* button : confirmation->findChildren<QPushButton*>()) {
        expect_ring_only_with_focus(button);
    }
    confirmation->close();
    flush_deletions();
}

TEST_F(FocusTest, TabAndShiftTabScrollEachControlIntoView) {
    open_window();
    const std::vector<QWidget*> chain = tab_chain(search());
    ASSERT_GT(chain.size(), 2U);
    search()->setFocus();
    // Forwards round the whole chain and on to the first card's control, which lies above the view by then;
    // then backwards round it, from the search box straight to the last control.
    for (std::size_t step = 1; step <= chain.size() + 1; ++step) {
        press(Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, chain[step % chain.size()]) << step;
        if (focused != search()) {
            EXPECT_TRUE(in_view(focused)) << focused->objectName().toStdString() << " after Tab " << step;
        }
    }
    scroll()->verticalScrollBar()->setValue(0);
    search()->setFocus();
    for (std::size_t step = 1; step <= chain.size(); ++step) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_EQ(focused, chain[(chain.size() - step) % chain.size()]) << step;
        if (focused != search()) {
            EXPECT_TRUE(in_view(focused)) << focused->objectName().toStdString() << " after Shift+Tab " << step;
        }
    }
}

// The ring around a focused check box's text leaves 2 clear pixels between itself and the text on every side.
TEST_F(FocusTest, ACheckBoxsRingStandsClearOfItsText) {
    open_window();
    const auto check_boxes = window->findChildren<QCheckBox*>();
    ASSERT_EQ(check_boxes.size(), 2);
    for (QCheckBox* box : check_boxes) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setFocus(Qt::TabFocusReason);
        const QImage picture = box->grab().toImage();
        ASSERT_TRUE(shows_ring(picture));
        QRect ring_box;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixelColor(x, y) == ring) {
                    ring_box |= QRect(x, y, 1, 1);
                }
            }
        }
        // Inside the 2-pixel ring: what the text drew over the background, its most common colour, and how close
        // it came to the ring.
        const QRect inside = ring_box.adjusted(2, 2, -2, -2);
        std::map<QRgb, int> counts;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                ++counts[picture.pixel(x, y)];
            }
        }
        const QRgb background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                    return a.second < b.second;
                                })->first;
        // The ring's rounded corners shade a few pixels inside it.
        const auto in_corner = [&inside](int x, int y) {
            constexpr int corner = 3;
            return (x < inside.left() + corner || x > inside.right() - corner) &&
                   (y < inside.top() + corner || y > inside.bottom() - corner);
        };
        QRect text;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (picture.pixel(x, y) != background && !in_corner(x, y)) {
                    text |= QRect(x, y, 1, 1);
                }
            }
        }
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(text.left() - inside.left(), 2);
        EXPECT_GE(text.top() - inside.top(), 2);
        EXPECT_GE(inside.right() - text.right(), 2);
        EXPECT_GE(inside.bottom() - text.bottom(), 2);
    }
}

// The conversion holds the UI thread with its button disabled: meanwhile the card holds the focus, named by its
// work, and gives it back to the button, where the keyboard user left it.
TEST_F(FocusTest, TheConverterCardHoldsTheFocusWhileItConverts) {
    open_window();
    auto* view = window->findChild<QWidget*>(QStringLiteral("phototowebp_view"));
    auto* card = view->findChild<QWidget*>(QStringLiteral("card"));
    auto* button = view->findChild<QPushButton*>(QStringLiteral("convert_button"));
    file_dialog::set_next_file_name(QStringLiteral("/nonexistent/foto.png"));
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("select_path_button")), Qt::LeftButton);
    search()->setFocus();
    while (QApplication::focusWidget() != button) {
        press(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), search()) << "Tab never reached the button";
    }
    const int scrolled = scroll()->verticalScrollBar()->value();

    // What the card shows when it is drawn busy, before the run.
    struct Busy {
        QWidget* focused = nullptr;
        QString name;
    } busy;
    class BusyPaint : public QObject {
    public:
        BusyPaint(QWidget* card, Busy& busy) : card(card), busy(busy) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && !static_cast<QWidget*>(watched)->isEnabled()) {
                busy.focused = QApplication::focusWidget();
                busy.name = QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name);
            }
            return false;
        }
        QWidget* card;
        Busy& busy;
    } busy_paint(card, busy);
    button->installEventFilter(&busy_paint);
    QWidget* focused_while_open = nullptr;
    message_box::set_next_answer(QMessageBox::Ok, [&] { focused_while_open = QApplication::focusWidget(); });
    press(Qt::Key_Space);
    button->removeEventFilter(&busy_paint);

    EXPECT_EQ(busy.focused, card);
    EXPECT_EQ(busy.name, QStringLiteral("Convertir imágenes a WebP: Convirtiendo..."));
    EXPECT_EQ(focused_while_open, button);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name),
              QStringLiteral("Convertir imágenes a WebP"));
    EXPECT_EQ(scroll()->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(message_box::take_shown().size(), 1U);
}

struct BusyCard {
    const char* name;
    const char* view;
    const char* busy_name;  ///< the card's accessible name while busy
};

void PrintTo(const BusyCard& c, std::ostream* out) {
    *out << c.name;
}

class BusyCardFocusTest : public FocusTest, public ::testing::WithParamInterface<BusyCard> {};

TEST_P(BusyCardFocusTest, TheCardHoldsTheFocusWhereItStandsAndGivesItBackToItsButton) {
    trashed("a.txt");
    old_file("old.bin");
    // The worker is held until the test lets it run.
    std::function<void()> held_worker;
    card_worker::_use_thread_start([&](std::function<void()> body) { held_worker = std::move(body); });
    open_window();
    auto* view = window->findChild<QWidget*>(QString::fromUtf8(GetParam().view));
    ASSERT_NE(view, nullptr);
    auto* button = view->findChild<QPushButton*>(QStringLiteral("clean_button"));
    auto* card = view->findChild<QWidget*>(QStringLiteral("card"));
    auto* include_folders = window->findChild<QCheckBox*>(QStringLiteral("include_folders_checkbox"));

    // A keyboard user: Tab to the button, Space, then Tab to the action button and Space.
    search()->setFocus();
    while (QApplication::focusWidget() != button) {
        press(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), search()) << "Tab never reached the button";
    }
    const int scrolled = scroll()->verticalScrollBar()->value();
    press(Qt::Key_Space);
    auto* dialog = view->findChild<ConfirmationDialog*>();
    ASSERT_NE(dialog, nullptr);
    activate(dialog);
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    flush_deletions();
    ASSERT_FALSE(button->isEnabled());
    ASSERT_TRUE(held_worker);

    activate(window.get());
    EXPECT_EQ(scroll()->verticalScrollBar()->value(), scrolled);
    ASSERT_EQ(QApplication::focusWidget(), card);
    EXPECT_TRUE(shows_ring(card->grab().toImage()));
    // What a screen reader says as the focus comes to the card.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name),
              QString::fromUtf8(GetParam().busy_name));
    press(Qt::Key_Space);  // a second press reaches no control the user never chose
    EXPECT_FALSE(include_folders->isChecked());
    EXPECT_FALSE(button->isEnabled());

    std::thread(std::exchange(held_worker, {})).join();
    ASSERT_TRUE(wait_until([&] { return button->isEnabled(); }));
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(scroll()->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);

    // Focus that the user moved elsewhere meanwhile stays there.
    trashed("b.txt");
    old_file("old-2.bin");
    press(Qt::Key_Space);
    dialog = view->findChild<ConfirmationDialog*>();
    ASSERT_NE(dialog, nullptr);
    activate(dialog);
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    flush_deletions();
    activate(window.get());
    search()->setFocus();
    std::thread(std::exchange(held_worker, {})).join();
    ASSERT_TRUE(wait_until([&] { return button->isEnabled(); }));
    EXPECT_EQ(QApplication::focusWidget(), search());
    EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);
}

INSTANTIATE_TEST_SUITE_P(BothCleaningCards, BusyCardFocusTest,
                         ::testing::Values(BusyCard{"Trash", "trash_view", "Vaciar papelera de reciclaje: Vaciando..."},
                                           BusyCard{"Downloads", "downloads_view",
                                                    "Limpiar carpeta Descargas: Limpiando..."}),
                         [](const ::testing::TestParamInfo<BusyCard>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelo
