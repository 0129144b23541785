// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

// Another program's change to a source at the one moment that no outside timing can hit: just before this
// process first opens that source for reading, after everything that looked at it without opening it. The
// child's open, open64, openat, openat64, fopen and fopen64 stand in front of the C library's for that.
namespace tarvelo::fault_tests {

/// What becomes of the file: "fifo" (a FIFO takes its name), "symlink" (a link to `with` takes its name),
/// "cut" (cut to the size written in `with`), "rewrite" (the bytes of the file `with` written into it),
/// "renamed" (the file `with` renamed over it). The file it was goes to `aside` where it moves.
struct ChangeAtOpen {
    std::string kind;
    std::filesystem::path path;
    std::string with;
    std::filesystem::path aside;
};

/// Makes the change happen once, at the first open of `change.path` for reading by name (the last part of the
/// name is compared, for opens relative to a folder); prints "changed PATH" when it was made.
void arm_change_at_open(ChangeAtOpen change);

}  // namespace tarvelo::fault_tests
