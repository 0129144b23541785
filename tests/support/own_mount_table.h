// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tarvelo::test_support {

/// Gives this process a mount table of its own, once, before its first mount: what the tests mount from then on
/// is seen by them and their children alone. Another instance of a suite, a test run beside it or a program of
/// the desktop then never lists, opens or keeps these volumes (a copy of a table keeps each file system in it
/// alive), and the copy this process starts with keeps none of theirs in the temporary folder. Empty when done
/// (or done before); otherwise why not, and the mounts are seen by every program, as before. Needs root, and no
/// other thread alive at the first call.
const std::string& use_own_mount_table();

}  // namespace tarvelo::test_support
