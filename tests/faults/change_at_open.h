// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

// Another program's change to a file at a moment that no outside timing can hit: just before this process first
// opens a source for reading, after everything that looked at it without opening it; or when its read reaches
// the end, before the status read that closes it; or right after the first status read of a download, when a
// clean has just judged it old. The child's open, openat, fopen (and their 64 forms), read and fstatat stand in
// front of the C library's for that.
namespace tarvelo::fault_tests {

/// What becomes of the file: "fifo" (a FIFO takes its name), "symlink" (a link to `with` takes its name),
/// "cut" (cut to the size written in `with`), "rewrite" (the bytes of the file `with` written into it),
/// "renamed" (the file `with` renamed over it). The file it was goes to `aside` where it moves.
/// Or "folder-link": `folder` goes to `aside` and a link to `with` (none when `with` is empty) takes its name; the file
/// `path` is then only the one whose opening makes the change.
struct ChangeAtOpen {
    std::string kind;
    std::filesystem::path path;
    std::string with;
    std::filesystem::path aside;
    std::filesystem::path folder{};
};

/// Makes the change happen once, at the first open of `change.path` for reading by name (the last part of the
/// name is compared, for opens relative to a folder); prints "changed PATH" when it was made.
void arm_change_at_open(ChangeAtOpen change);

/// The same change, made once the first read of that file (opened for reading by name as above) answers that
/// it has nothing left: between the reading and the status read after it.
void arm_change_at_end_of_read(ChangeAtOpen change);

/// A download saved again at `seconds` (seconds since 1970): "saved" writes the bytes of the file `with` into it,
/// "renamed" writes them aside to `aside` and renames that over it. Made once, right after the first status
/// read of `path` (compared whole, relative reads resolved through their folder); prints "changed PATH".
struct ChangeAtStatus {
    std::string kind;
    std::filesystem::path path;
    std::filesystem::path with;
    std::filesystem::path aside;
    long long seconds = 0;
};
void arm_change_at_status(ChangeAtStatus change);

}  // namespace tarvelo::fault_tests
