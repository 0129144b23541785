// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace tarvelo::ui_thread {

/// Queues `call` to run on the UI thread as soon as its event loop gets to it. Safe from any thread.
void post(std::function<void()> call);

}  // namespace tarvelo::ui_thread
