// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace tarvelo::card_worker {

/// Starts a thread that runs `body` and is never waited for; throws std::system_error when it cannot.
using ThreadStart = std::function<void(std::function<void()> body)>;

/// For tests: starts every worker through `thread_start` instead of a detached std::thread, which cannot
/// be made to fail on demand; an empty one puts the std::thread back.
void _use_thread_start(ThreadStart thread_start);

}  // namespace tarvelo::card_worker
