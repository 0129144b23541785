// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace tarvelo::command_line {

/// If the arguments ask for --help (-h) or --version (-v), prints the answer in Spanish on the console,
/// without opening a window, and gives the process's exit status; otherwise nothing, every argument ignored.
std::optional<int> answer_help_or_version(int argc, char** argv);

}  // namespace tarvelo::command_line
