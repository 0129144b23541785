// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::console {

enum class Stream { output, error };

/// Writes UTF-8 text to the process's standard output or error, flushed: to a console as the characters they
/// are, and to a file or a pipe as UTF-8. On Windows a GUI program has no standard output of its own unless it
/// was redirected, and then writes to the console of the program that started it, if that has one. False
/// when there is nowhere to write or the write failed.
bool write(std::string_view text, Stream stream);

/// The program's arguments in UTF-8, its name first: on Windows as typed (from the wide command line, which
/// `argv` renders in the ANSI code page), elsewhere `argv` as it is.
std::vector<std::string> arguments(int argc, char** argv);

}  // namespace tarvelo::console
