// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

// What a folder tree holds, read entry by entry with lstat and std::filesystem: the oracle's picture of the
// disk before a run and the check of what the run left.
namespace tarvelo::test_support {

/// One entry as lstat sees it, with a hash of a regular file's bytes and a link's target.
struct SeenEntry {
    char type = '?';  ///< 'f' file, 'd' folder, 'l' link, 'p' FIFO, 'o' other
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    std::uintmax_t size = 0;
    std::uint64_t hash = 0;
    std::string target;
    std::uint64_t device = 0;
    unsigned mode = 0;  ///< permission bits, sticky bit included
};

/// Entries keyed by their path relative to the snapshot's top ("a/b/c"); the top itself is "".
using Snapshot = std::map<std::string, SeenEntry>;

/// Reads the whole tree below `top`, never following a link (other file systems are entered).
Snapshot take_snapshot(const std::filesystem::path& top);

/// The first difference between two snapshots, or empty when they agree; a folder's own time is not
/// compared (removing an entry changes it).
std::string first_difference(const Snapshot& expected, const Snapshot& actual);

/// True when `path` is `top` or lies below it (both relative, '/'-separated).
bool is_within(const std::string& path, const std::string& top);

/// The path's folder ("" at the top).
std::string parent_of(const std::string& path);

/// True when a walk from `top` reaches `path`: every folder between them is a real folder, no link, on
/// top's device.
bool reached(const Snapshot& snapshot, const std::string& top, const std::string& path);

/// A sum of byte counts that stays at the largest value.
std::uintmax_t add_saturated(std::uintmax_t total, std::uintmax_t more);

}  // namespace tarvelo::test_support
