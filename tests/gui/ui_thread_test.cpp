// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/ui_thread.h"

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

using test_support::wait_until;

TEST(UiThreadTest, CallsPostedFromWorkersRunOnTheUiThreadEachWorkersInOrder) {
    constexpr int workers = 4;
    constexpr int calls_per_worker = 2000;
    // Touched only on the UI thread, by the posted calls themselves; shared so that calls still
    // queued when a failed check ends the test find it alive.
    struct Record {
        std::vector<std::vector<int>> seen = std::vector<std::vector<int>>(workers);
        bool every_call_on_ui_thread = true;
    };
    const auto record = std::make_shared<Record>();
    auto& seen = record->seen;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker) {
        threads.emplace_back([record, worker] {
            for (int call = 0; call < calls_per_worker; ++call) {
                ui_thread::post([record, worker, call] {
                    record->every_call_on_ui_thread &=
                        QThread::currentThread() == QCoreApplication::instance()->thread();
                    record->seen[worker].push_back(call);
                });
            }
        });
    }
    // The UI thread keeps running its events while the workers post: a hand-over is then most
    // often taken up at once, without the UI thread having slept in between.
    const bool all_ran = wait_until([&] {
        for (const std::vector<int>& calls : seen) {
            if (calls.size() < std::size_t{calls_per_worker}) {
                return false;
            }
        }
        return true;
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(all_ran);
    EXPECT_TRUE(record->every_call_on_ui_thread);
    std::vector<int> in_order(calls_per_worker);
    for (int call = 0; call < calls_per_worker; ++call) {
        in_order[call] = call;
    }
    for (const std::vector<int>& calls : seen) {
        EXPECT_EQ(calls, in_order);
    }
}

// A call that opens a local event loop, as a message box does, leaves the calls behind it running in that loop.
TEST(UiThreadTest, CallsBehindOneThatOpensALocalLoopRunInThatLoopInOrder) {
    std::vector<int> seen;
    std::thread worker([&seen] {
        ui_thread::post([&seen] {
            seen.push_back(1);
            wait_until([&seen] { return seen.size() == 4; });
            seen.push_back(5);
        });
        for (int call = 2; call <= 4; ++call) {
            ui_thread::post([&seen, call] { seen.push_back(call); });
        }
    });
    worker.join();
    ASSERT_TRUE(wait_until([&seen] { return seen.size() == 5; }));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace tarvelo
