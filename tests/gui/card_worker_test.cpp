// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/card_worker.h"

#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QPushButton>
#include <QThread>

#include "app/gui/card_worker_p.h"
#include "app/gui/ui_thread.h"
#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

using test_support::wait_until;

const card_worker::ButtonTexts texts{QStringLiteral("Limpiar"), QStringLiteral("Limpiando...")};

bool on_ui_thread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A shown card with its button, as the cards build them.
class CardWorkerTest : public testing::Test {
protected:
    CardWorkerTest() : button(new QPushButton(texts.idle, card.get())) { card->show(); }
    void TearDown() override { card_worker::_use_thread_start({}); }

    std::unique_ptr<QWidget> card = std::make_unique<QWidget>();
    QPushButton* button;
};

TEST_F(CardWorkerTest, WorkRunsOffTheUiThreadAndFinishRunsOnItOnceTheButtonIsBack) {
    // Written by the worker before it posts, read on the UI thread after the post: the hand-over orders them.
    auto work_on_ui_thread = std::make_shared<bool>(true);
    bool finished = false;
    bool finish_on_ui_thread = false;
    bool button_back_at_finish = false;
    ASSERT_TRUE(card_worker::start(
        card.get(), button, texts, [work_on_ui_thread] { *work_on_ui_thread = on_ui_thread(); },
        [&] {
            finished = true;
            finish_on_ui_thread = on_ui_thread();
            button_back_at_finish = button->isEnabled() && button->text() == texts.idle;
        }));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), texts.busy);

    ASSERT_TRUE(wait_until([&] { return finished; }));
    EXPECT_FALSE(*work_on_ui_thread);
    EXPECT_TRUE(finish_on_ui_thread);
    EXPECT_TRUE(button_back_at_finish);
}

TEST_F(CardWorkerTest, AThreadThatCannotStartLeavesTheButtonIdleAndRunsNothing) {
    card_worker::_use_thread_start([](const std::function<void()>& /*body*/) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    bool ran = false;
    EXPECT_FALSE(card_worker::start(
        card.get(), button, texts, [&] { ran = true; }, [&] { ran = true; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), texts.idle);
    EXPECT_FALSE(ran);
}

TEST_F(CardWorkerTest, FinishIsDroppedWhenTheCardIsGoneBeforeItArrives) {
    // The worker is held back until the card is gone, then runs to its end and posts.
    std::function<void()> held_worker;
    card_worker::_use_thread_start([&](std::function<void()> body) { held_worker = std::move(body); });
    bool worked = false;
    bool finished = false;
    ASSERT_TRUE(card_worker::start(
        card.get(), button, texts, [&] { worked = true; }, [&] { finished = true; }));
    card.reset();
    std::thread(held_worker).join();
    ASSERT_TRUE(worked);

    // The posted call is the last in the queue: once a later one has run, it has run too.
    bool later_ran = false;
    ui_thread::post([&] { later_ran = true; });
    ASSERT_TRUE(wait_until([&] { return later_ran; }));
    EXPECT_FALSE(finished);
}

TEST_F(CardWorkerTest, RunWaitingReturnsOnceTheWorkEndedItsBusyTextsShownMeanwhile) {
    card->setAccessibleName(QStringLiteral("Tarjeta"));
    // Written by the worker before its last post, read on the UI thread once the wait is over.
    auto work_on_ui_thread = std::make_shared<bool>(true);
    std::vector<QString> shown;
    ASSERT_TRUE(card_worker::run_waiting(card.get(), button, texts, [&, work_on_ui_thread](const auto& show) {
        *work_on_ui_thread = on_ui_thread();
        for (const char* text : {"Limpiando... 1", "Limpiando... 2"}) {
            std::promise<void> seen;
            EXPECT_TRUE(show(QString::fromLatin1(text)));
            ui_thread::post([&] {
                shown.push_back(button->text() + QLatin1Char('|') + card->accessibleName());
                seen.set_value();
            });
            seen.get_future().wait();
        }
    }));
    EXPECT_FALSE(*work_on_ui_thread);
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("Limpiando... 1|Tarjeta: Limpiando... 1"),
                                           QStringLiteral("Limpiando... 2|Tarjeta: Limpiando... 2")}));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), texts.idle);
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Tarjeta"));
}

TEST_F(CardWorkerTest, RunWaitingWithoutAThreadRunsNothingAndLeavesTheButtonIdle) {
    card_worker::_use_thread_start([](const std::function<void()>& /*body*/) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    bool ran = false;
    EXPECT_FALSE(card_worker::run_waiting(card.get(), button, texts, [&](const auto& /*show*/) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), texts.idle);
}

}  // namespace
}  // namespace tarvelo
