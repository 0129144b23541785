#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

// What a folder tree holds, read entry by entry with lstat and std::filesystem: the oracle's picture of the
// disk before a run and the check of what the run left.
namespace tarvelo::random_tests {

/// One entry as lstat sees it, with a hash of a regular file's bytes and a link's target.
struct SeenEntry {
    char type = '?';  ///< 'f' file, 'd' folder, 'l' link, 'p' FIFO, 'o' other
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    std::uintmax_t size = 0;
    std::uint64_t hash = 0;
    std::string target;
    std::uint64_t device = 0;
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

}  // namespace tarvelo::random_tests
