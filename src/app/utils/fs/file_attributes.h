// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What travels from a file to a file made of it, so that a copy grants nobody more than its original and keeps
// what the user and the system noted on it.
namespace tarvelo::file_tree {

/// A named piece of data kept beside a file's contents: a user extended attribute, or an alternate data stream.
struct NamedData {
    std::filesystem::path::string_type name;  ///< as the system spells it: "user.xdg.tags", ":Zone.Identifier:$DATA"
    std::string value;
    friend bool operator==(const NamedData&, const NamedData&) = default;
};

/// A file's own attributes as its platform keeps them: on POSIX its permission bits, its access and
/// modification times and its user extended attributes; on Windows its hidden attribute, its creation, access
/// and write times and its alternate data streams.
struct FileAttributes {
    std::uint32_t permissions = 0;    ///< the rwx bits (POSIX); the hidden attribute's bit (Windows)
    std::vector<std::int64_t> times;  ///< in the platform's own units and order; empty when unread
    std::vector<NamedData> extras;    ///< what travels beside the contents
    /// Something on the file that cannot travel (an extended attribute of another namespace) or could not be
    /// read: a copy does not hold all of it.
    bool held_back = false;
};

/// How far a file's attributes went onto another file.
enum class Carried {
    all,
    not_all,  ///< the file is as safe as its original, but misses some of its attributes (no room for them there)
    failed,   ///< the file could not be given its original's permissions: it must not be kept
};

}  // namespace tarvelo::file_tree
