// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_tree.h"

#include <algorithm>

// What both platforms build on an open folder alike, through its public face.
namespace tarvelo::file_tree {

std::optional<EntryStatus> status_at(const std::filesystem::path& path) {
    if (!path.has_filename()) {
        const auto folder = Folder::open(path).folder;
        return folder ? folder->status() : std::nullopt;
    }
    const std::filesystem::path parent = path.parent_path();
    const auto folder = Folder::open(parent.empty() ? std::filesystem::path(".") : parent).folder;
    return folder ? folder->status(path.filename().native()) : std::nullopt;
}

FolderOpening open_below(const std::filesystem::path& top, NameView relative) {
    constexpr auto separator = std::filesystem::path::preferred_separator;
    FolderOpening opening = Folder::open(top);
    while (opening.folder && !relative.empty()) {
        const std::size_t end = std::min(relative.find(separator), relative.size());
        const Name name(relative.substr(0, end));
        const bool is_walk_name = !name.empty() && name != Name(1, '.') && name != Name(2, '.');
        opening = is_walk_name ? opening.folder->open_folder(name) : FolderOpening{};
        relative.remove_prefix(std::min(end + 1, relative.size()));
    }
    return opening;
}

Name entry_prefix(const std::filesystem::path& top) {
    constexpr auto separator = std::filesystem::path::preferred_separator;
    Name prefix = top.native();
    std::replace(prefix.begin(), prefix.end(), std::filesystem::path::value_type('/'), separator);
    if (prefix.empty() || prefix.back() != separator) {
        prefix.push_back(separator);
    }
    return prefix;
}

}  // namespace tarvelo::file_tree
