// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace tarvelo::command_line {

/// If the arguments ask for --help (-h) or --version (-v), prints the answer in Spanish on the console and gives
/// the process's exit status, 0; if they hold an option that the app does not know, prints the error and a
/// pointer to --help on the error output and gives 2. Either way no window opens. Otherwise nothing: the app
/// then starts, its other arguments ignored.
std::optional<int> answer_on_console(int argc, char** argv);

}  // namespace tarvelo::command_line
