// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader reads of the window, through Qt's accessibility interfaces.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "app/controllers/downloads_controller.h"
#include "app/gui/card_worker_p.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/main_window.h"
#include "support/card_under_test.h"
#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

// Opens the real main window over files that each test prepares, and compares the names and
// descriptions that Qt's accessibility interfaces give for its widgets with the expected Spanish
// texts. Files are put in place before the window opens, as the first status lines are read
// without waiting. Work begun through the confirmation dialog ends later, so those tests wait for
// the button to be enabled again. The last test records events instead, through a handler that is
// global to the process and must be put back.
QString read(QObject* object, QAccessible::Text kind) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    // A null object gives a null interface too, so a widget that findChild missed fails the
    // comparison with this text instead of crashing the test.
    return face != nullptr ? face->text(kind) : QStringLiteral("(no interface)");
}

QString name_of(QObject* object) {
    return read(object, QAccessible::Name);
}

QString description_of(QObject* object) {
    return read(object, QAccessible::Description);
}

class AccessibilityTest : public test_support::CardUnderTest {
protected:
    // The starter goes first, since one set by a test may refer to that test's locals, gone by now
    // even when an ASSERT left it early. The window goes before the base class tears down what it
    // was opened on.
    void TearDown() override {
        card_worker::_use_thread_start({});
        window.reset();
        CardUnderTest::TearDown();
    }

    MainWindow& open_window() {
        window = std::make_unique<MainWindow>();
        window->show();
        return *window;
    }
    QWidget* view(const char* name) const { return window->findChild<QWidget*>(QLatin1String(name)); }
    // Looks inside one view, because the views share object names such as card and clean_button.
    // The view itself must exist: only the inner widget is checked.
    template <typename Widget>
    Widget* in(const char* view_name, const char* name) const {
        auto* widget = view(view_name)->findChild<Widget*>(QLatin1String(name));
        // A gtest ASSERT can only return from a void function, so a null widget is reported here
        // and still reaches the caller.
        EXPECT_NE(widget, nullptr) << view_name << " " << name;
        return widget;
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(AccessibilityTest, TheHeaderTheCardsAndTheScrollAreaAreNamed) {
    open_window();
    auto* header = window->findChild<QFrame*>(QStringLiteral("header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(name_of(header), QStringLiteral("Tarvelo"));
    EXPECT_EQ(description_of(header), QStringLiteral("Utilidades de escritorio"));
    EXPECT_EQ(name_of(window->findChild<QScrollArea*>(QStringLiteral("scroll"))), QStringLiteral("Utilidades"));
    for (const auto& [view_name, title] : {std::pair{"trash_view", "Vaciar papelera de reciclaje"},
                                           std::pair{"downloads_view", "Limpiar carpeta Descargas"},
                                           std::pair{"phototowebp_view", "Convertir imágenes a WebP"}}) {
        auto* card = in<QFrame>(view_name, "card");
        EXPECT_EQ(name_of(card), QString::fromUtf8(title));
    }
}

// The cleaning cards' controls read their card's status line as their description, and keep reading the current
// one; the converter has no status line, and its buttons no description.
TEST_F(AccessibilityTest, ControlsAreDescribedByTheirCardsCurrentStatusLine) {
    trashed("a.txt");
    old_file("old.bin");
    // 1048576 bytes are the 1.0 MB that the line gains once folders are included; old.bin alone
    // shows as 0.0 MB.
    old_folder("viejas", 1048576);
    open_window();
    auto* trash_button = in<QPushButton>("trash_view", "clean_button");
    auto* downloads_button = in<QPushButton>("downloads_view", "clean_button");
    auto* include_folders = in<QCheckBox>("downloads_view", "include_folders_checkbox");
    EXPECT_EQ(description_of(trash_button), QStringLiteral("Estado: 1 elementos"));
    for (QWidget* control : {static_cast<QWidget*>(downloads_button), static_cast<QWidget*>(include_folders)}) {
        EXPECT_EQ(description_of(control), QStringLiteral("Estado: 1 elementos · 0.0 MB"));
    }
    for (QPushButton* button : view("phototowebp_view")->findChildren<QPushButton*>()) {
        EXPECT_EQ(description_of(button), QString()) << button->objectName().toStdString();
    }

    include_folders->setChecked(true);
    // Read with no wait: the recount must be done by the time setChecked returns.
    for (QWidget* control : {static_cast<QWidget*>(downloads_button), static_cast<QWidget*>(include_folders)}) {
        EXPECT_EQ(description_of(control), QStringLiteral("Estado: 2 elementos · 1.0 MB"));
    }

    QTest::mouseClick(trash_button, Qt::LeftButton);
    auto* dialog = view("trash_view")->findChild<ConfirmationDialog*>();
    ASSERT_NE(dialog, nullptr);
    click(dialog, QStringLiteral("action_button"));
    // The emptying runs on a worker; the enabled button marks its end, and before that the line
    // may not be the final one.
    ASSERT_TRUE(test_support::wait_until([&] { return trash_button->isEnabled(); }));
    EXPECT_EQ(description_of(trash_button), QStringLiteral("Estado: papelera vacía"));
}

// While busy, a screen reader names the card, which then holds the focus, by its title and its work.
TEST_F(AccessibilityTest, ABusyCardIsNamedByItsTitleAndItsWork) {
    trashed("a.txt");
    std::function<void()> held_worker;  // held until the test lets it run
    // Keeping the body instead of starting a thread holds the card busy for as long as the checks
    // need; emptying a single file could otherwise end before the name is read.
    card_worker::_use_thread_start([&](std::function<void()> body) { held_worker = std::move(body); });
    open_window();
    auto* card = in<QFrame>("trash_view", "card");
    auto* button = in<QPushButton>("trash_view", "clean_button");
    QTest::mouseClick(button, Qt::LeftButton);
    auto* dialog = view("trash_view")->findChild<ConfirmationDialog*>();
    ASSERT_NE(dialog, nullptr);
    click(dialog, QStringLiteral("action_button"));
    // Stops here if no work was handed over, as calling an empty function in the thread below
    // would end the whole process.
    ASSERT_TRUE(held_worker);
    EXPECT_EQ(name_of(card), QStringLiteral("Vaciar papelera de reciclaje: Vaciando..."));

    // The body runs off the GUI thread, and join waits for its end. The card may return to idle
    // only later, hence the wait below.
    std::thread(std::exchange(held_worker, {})).join();
    card_worker::_use_thread_start({});
    ASSERT_TRUE(test_support::wait_until([&] { return button->isEnabled(); }));
    EXPECT_EQ(name_of(card), QStringLiteral("Vaciar papelera de reciclaje"));
}

// The events that a screen reader hears. Qt sends them only while an assistive technology listens, which an
// offscreen run never has: CTest runs this as AccessibilityEvents, on a virtual display with an accessibility bus.
std::vector<std::pair<QAccessible::Event, QObject*>>& heard() {
    // Shared through a function because Qt takes the handler as a plain function pointer, which
    // can capture nothing. The object pointers are only compared.
    static std::vector<std::pair<QAccessible::Event, QObject*>> events;
    return events;
}

void listen(QAccessibleEvent* event) {
    heard().emplace_back(event->type(), event->object());
}

// Takes the events out of the list, so each call answers for what was heard since the one before.
// Order and repeats are kept, which lets a test notice a control announced twice.
std::vector<QObject*> heard_description_change() {
    std::vector<QObject*> changed;
    for (const auto& [type, object] : std::exchange(heard(), {})) {
        if (type == QAccessible::DescriptionChanged) {
            changed.push_back(object);
        }
    }
    return changed;
}

TEST_F(AccessibilityTest, AChangedStatusLineIsAnnouncedOnItsControls) {
    if (std::getenv("TARVELO_ACCESSIBILITY_BUS") == nullptr) {
        GTEST_SKIP() << "Qt sends accessibility events only to a listening assistive technology; CTest runs this "
                        "test as AccessibilityEvents, on a virtual display with an accessibility bus";
    }
    // Listening may begin some time after start-up, and until then Qt sends no events to record.
    ASSERT_TRUE(test_support::wait_until([] { return QAccessible::isActive(); }));
    old_file("old.bin");
    // Ten bytes leave the size at 0.0 MB, so only the count in the line changes.
    old_folder("viejas", 10);
    open_window();
    auto* downloads_button = in<QPushButton>("downloads_view", "clean_button");
    auto* include_folders = in<QCheckBox>("downloads_view", "include_folders_checkbox");
    // From here Qt calls this handler for every update. No ASSERT follows, so the earlier handler
    // is put back even when a check fails.
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(listen);
    heard().clear();

    include_folders->setChecked(true);  // two old entries now
    EXPECT_EQ(heard_description_change(), (std::vector<QObject*>{include_folders, downloads_button}));
    // Deleted behind the window's back: its line still counts two entries until the next toggle.
    std::filesystem::remove_all(downloads_controller::DOWNLOADS_PATH / "viejas");
    include_folders->setChecked(false);  // one old entry, ticked or not: only this toggle changes the line
    include_folders->setChecked(true);
    // Two toggles but one pair of events: unticking takes the count from 2 to 1, ticking finds 1
    // again, and an unchanged line must not be announced.
    EXPECT_EQ(heard_description_change(), (std::vector<QObject*>{include_folders, downloads_button}));

    QAccessible::installUpdateHandler(before);
}

}  // namespace
}  // namespace tarvelo
