// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// What windows_file.cpp lets its tests change: the pause between two tries at a file that another program holds.
namespace tarvelo::windows_file {

/// Runs after the try numbered `tried` failed for another program's hold, before the next one.
using PauseBetweenTries = std::function<void(int tried)>;

/// Replaces the pause of `retry_while_locked` (a sleep) with `pause`, or restores it when `pause` is empty: a
/// test lets its own holder of a file go there, the moment that no outside timing can hit. Not for threads
/// that retry meanwhile.
void set_pause_between_tries(PauseBetweenTries pause);

}  // namespace tarvelo::windows_file
