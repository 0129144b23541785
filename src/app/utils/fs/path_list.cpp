// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/path_list.h"

#include <algorithm>

namespace tarvelo::file_tree {

void PathList::push_back(NameView folder, NameView name) {
    // A walk hands over a folder's entries one after another: each folder is kept once for its run of paths.
    if (folders_.empty() ||
        NameView(text_).substr(folders_.back().start, folders_.back().end - folders_.back().start) != folder) {
        const std::size_t start = text_.size();
        text_.append(folder);
        folders_.push_back({start, text_.size()});
    }
    text_.append(name);
    ends_.push_back(text_.size());
    folder_of_.push_back(static_cast<std::uint32_t>(folders_.size() - 1));
}

void PathList::append(const PathList& other) {
    for (std::size_t i = 0; i < other.size(); ++i) {
        push_back(other.folder(i), other.name(i));
    }
}

NameView PathList::folder(std::size_t index) const {
    const Span span = folders_[folder_of_[index]];
    return NameView(text_).substr(span.start, span.end - span.start);
}

NameView PathList::name(std::size_t index) const {
    // A folder appended for this path lies after the name before it; one kept from earlier, before it.
    const std::size_t after_folder = folders_[folder_of_[index]].end;
    const std::size_t start = index == 0 ? after_folder : std::max(after_folder, ends_[index - 1]);
    return NameView(text_).substr(start, ends_[index] - start);
}

std::filesystem::path PathList::path(std::size_t index) const {
    const NameView folder_part = folder(index);
    const NameView name_part = name(index);
    Name whole;
    whole.reserve(folder_part.size() + name_part.size());
    whole.append(folder_part).append(name_part);
    return std::filesystem::path(std::move(whole));
}

std::vector<std::filesystem::path> PathList::paths() const {
    std::vector<std::filesystem::path> all;
    all.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        all.push_back(path(i));
    }
    return all;
}

}  // namespace tarvelo::file_tree
