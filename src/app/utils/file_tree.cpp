// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/file_tree.h"

// What both platforms' file trees build on an open folder alike.
namespace tarvelo::file_tree {

std::optional<EntryStatus> status_at(const std::filesystem::path& path) {
    // A path that ends in a separator, such as "a/b/" or "/", has no last name to look up, so the
    // folder itself is opened and asked.
    if (!path.has_filename()) {
        const auto folder = Folder::open(path).folder;
        return folder ? folder->status() : std::nullopt;
    }
    const std::filesystem::path parent = path.parent_path();
    const auto folder = Folder::open(parent.empty() ? std::filesystem::path(".") : parent).folder;
    return folder ? folder->status(path.filename().native()) : std::nullopt;
}

}  // namespace tarvelo::file_tree
