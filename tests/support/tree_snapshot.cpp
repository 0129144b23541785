// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tree_snapshot.h"

#include <fstream>
#include <limits>
#include <system_error>

#include <sys/stat.h>

namespace tarvelo::test_support {
namespace {

// Turns a folder tree into a sorted map of entries and compares two such maps. take_snapshot lists
// the tree and has seen() read each entry with lstat, which passes the contents of smaller regular
// files to hash_file. first_difference then puts the first mismatch into words through describe.
// The remaining functions work on the map's keys, relative paths with '/' between names, or on
// byte counts, and never touch the disk.
std::uint64_t hash_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 1469598103934665603ULL;
    char buffer[4096];
    // The last read usually comes up short and fails, yet gcount still tells how many bytes
    // arrived. A file of 10,000 bytes goes through as 4096, 4096 and 1808.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            // The cast keeps bytes above 127 from being sign-extended into the upper bits. The
            // product wraps modulo 2^64, and the result depends on the order of the bytes.
            hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ULL;
        }
    }
    return hash;
}

SeenEntry seen(const std::filesystem::path& path) {
    SeenEntry entry;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        // An entry that lstat cannot read keeps the type '?' and zeros, so it still has a place in
        // the snapshot.
        return entry;
    }
    entry.seconds = info.st_mtim.tv_sec;
    entry.nanoseconds = info.st_mtim.tv_nsec;
    entry.device = info.st_dev;
    // Drops the file type bits, which go into entry.type, and keeps the permission, set-ID and
    // sticky bits.
    entry.mode = info.st_mode & 07777;
    if (S_ISREG(info.st_mode)) {
        entry.type = 'f';
        entry.size = static_cast<std::uintmax_t>(info.st_size);
        // A sparse file of exabytes is known by its size and time.
        entry.hash = entry.size > (std::uintmax_t{1} << 20) ? 0 : hash_file(path);
    } else if (S_ISDIR(info.st_mode)) {
        entry.type = 'd';
    } else if (S_ISLNK(info.st_mode)) {
        entry.type = 'l';
        std::error_code error;
        // With the error code, a link that cannot be read leaves an empty target instead of
        // throwing.
        entry.target = std::filesystem::read_symlink(path, error).string();
    } else if (S_ISFIFO(info.st_mode)) {
        entry.type = 'p';
    } else {
        entry.type = 'o';
    }
    return entry;
}

std::string describe(const std::string& path, const SeenEntry& entry) {
    return "'" + path + "' (" + entry.type + ", time " + std::to_string(entry.seconds) + "." +
           std::to_string(entry.nanoseconds) + ", " + std::to_string(entry.size) + " bytes)";
}

}  // namespace

Snapshot take_snapshot(const std::filesystem::path& top) {
    Snapshot snapshot;
    // The iterator below never yields the top itself, and reached() needs its device when the walk
    // starts there.
    snapshot[""] = seen(top);
    std::error_code error;
    // The iterator does not descend through links to folders. An error ends the loop, and the
    // snapshot holds what was read up to then.
    for (auto it = std::filesystem::recursive_directory_iterator(
             top, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Below the top "/t", the entry "/t/a/b" gets the key "a/b".
        snapshot[it->path().lexically_relative(top).string()] = seen(it->path());
    }
    return snapshot;
}

std::string first_difference(const Snapshot& expected, const Snapshot& actual) {
    // The map is sorted, so the same two snapshots give the same answer each time. Missing and
    // changed entries are reported before unexpected ones.
    for (const auto& [path, entry] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end()) {
            return "missing " + describe(path, entry);
        }
        const SeenEntry& other = found->second;
        // For a folder only type, device and permissions count.
        const bool same = entry.type == other.type && entry.device == other.device && entry.mode == other.mode &&
                          (entry.type == 'd' ||
                           (entry.seconds == other.seconds && entry.nanoseconds == other.nanoseconds &&
                            entry.size == other.size && entry.hash == other.hash && entry.target == other.target));
        if (!same) {
            return "changed " + describe(path, entry) + " to " + describe(path, other);
        }
    }
    for (const auto& [path, entry] : actual) {
        if (!expected.contains(path)) {
            return "unexpected " + describe(path, entry);
        }
    }
    return {};
}

// The character after the prefix must be a slash: "a/bc" starts with "a/b" but does not lie within
// it.
bool is_within(const std::string& path, const std::string& top) {
    return path == top ||
           (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/');
}

std::string parent_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

bool reached(const Snapshot& snapshot, const std::string& top, const std::string& path) {
    const std::uint64_t device = snapshot.at(top).device;
    // Climbs from the path's folder up to top, so path must lie strictly below top. For top "a"
    // and path "a/b/c/d" it checks "a/b/c" and "a/b", but neither "a" nor the path itself. A
    // folder absent from the snapshot makes at() throw.
    for (std::string folder = parent_of(path); folder != top; folder = parent_of(folder)) {
        const SeenEntry& entry = snapshot.at(folder);
        if (entry.type != 'd' || entry.device != device) {
            return false;
        }
    }
    return true;
}

// Compares with the room left, because total + more could wrap before it was checked. With 5 left
// and 10 to add, the answer is the maximum.
std::uintmax_t add_saturated(std::uintmax_t total, std::uintmax_t more) {
    return more > std::numeric_limits<std::uintmax_t>::max() - total ? std::numeric_limits<std::uintmax_t>::max()
                                                                     : total + more;
}

}  // namespace tarvelo::test_support
