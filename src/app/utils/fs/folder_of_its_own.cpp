// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/folder_of_its_own.h"

#include <optional>

#include "app/utils/fs/file_tree.h"

namespace tarvelo::file_tree {
namespace {

// The folder that a path's last name lies in.
std::filesystem::path holder_of(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    if (!normal.has_filename()) {
        normal = normal.parent_path();  // written with a closing separator
    }
    const std::filesystem::path holder = normal.parent_path();
    return holder.empty() ? std::filesystem::path(".") : holder;
}

}  // namespace

// A folder that leads to the home folder, to a folder above it, or to the top of a file system (a link to / or
// to a whole disk, a disk mounted there) would have the clean take the user's other files with it. The folders
// above are compared both as the names lead (the home may be known by a link) and as the system finds them
// above the holder's own folder.
bool is_folder_of_its_own(const Folder& folder, const std::filesystem::path& path) {
    const auto own = folder.status();
    const auto parent = folder.open_parent().folder;
    const auto parent_status = parent ? parent->status() : std::nullopt;
    if (!own || !parent_status || may_be_same_file(parent_status->identity, own->identity) ||
        !parent->shares_mount_with(folder)) {
        return false;
    }
    for (std::filesystem::path above = holder_of(path);; above = above.parent_path()) {
        if (const auto status = status_at(above); status && may_be_same_file(status->identity, own->identity)) {
            return false;
        }
        if (!above.has_relative_path()) {
            break;
        }
    }
    std::optional<Folder> above = Folder::open(holder_of(path)).folder;
    std::optional<EntryStatus> status = above ? above->status() : std::nullopt;
    while (status) {
        if (may_be_same_file(status->identity, own->identity)) {
            return false;
        }
        above = above->open_parent().folder;
        const std::optional<EntryStatus> next = above ? above->status() : std::nullopt;
        status =
            next && !is_same_file(next->identity, status->identity) ? next : std::nullopt;  // the top is its own parent
    }
    return true;
}

}  // namespace tarvelo::file_tree
