// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tarvelo::command_line {

/// If the arguments ask for --help (-h) or --version (-v), prints the answer in Spanish on the console and
/// ends the process without opening a window; otherwise returns, ignoring every argument.
void answer_help_or_version(int argc, char** argv);

}  // namespace tarvelo::command_line
