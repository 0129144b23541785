// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/path_list.h"

#include <algorithm>

namespace tarvelo::file_tree {

// Stores paths as runs of characters in one buffer and rebuilds them on request. Adding a path
// compares its folder with the last one stored, writes the folder only if it differs, then writes
// the name and records where it ends. Reading works out the name's start from those ends, so text
// is only ever appended. A folder met again after another one is stored a second time.
void PathList::push_back(NameView folder, NameView name) {
    // A walk hands over a folder's entries one after another: each folder is kept once for its run of paths.
    const bool same_folder = !folders_.empty() && folders_.back().end - folders_.back().start == folder.size() &&
                             std::equal(folder.begin(), folder.end(), text_.begin() + folders_.back().start);
    if (!same_folder) {
        const std::size_t start = text_.size();
        text_.insert(text_.end(), folder.begin(), folder.end());
        folders_.push_back({start, text_.size()});
    }
    text_.insert(text_.end(), name.begin(), name.end());
    ends_.push_back(text_.size());
    folder_of_.push_back(static_cast<std::uint32_t>(folders_.size() - 1));
}

void PathList::append(const PathList& other) {
    Name folder_text;
    Name name_text;
    for (std::size_t i = 0; i < other.size(); ++i) {
        // The buffer lies in blocks, while push_back takes views of contiguous text, so each part
        // is copied out first; the two strings are reused to save allocations.
        folder_text.clear();
        name_text.clear();
        other.add_text(other.folder(i), folder_text);
        other.add_text(other.name(i), name_text);
        push_back(folder_text, name_text);
    }
}

PathList::Span PathList::folder(std::size_t index) const {
    return folders_[folder_of_[index]];
}

PathList::Span PathList::name(std::size_t index) const {
    // A folder appended for this path lies after the name before it; one kept from earlier, before it.
    const std::size_t after_folder = folders_[folder_of_[index]].end;
    // For "a/x", "a/yy" and "b/z" the buffer holds "a/xyyb/z". The second name starts at max(2, 3)
    // = 3, the third at max(7, 5) = 7.
    const std::size_t start = index == 0 ? after_folder : std::max(after_folder, ends_[index - 1]);
    return {start, ends_[index]};
}

void PathList::add_text(Span span, Name& into) const {
    const auto first = text_.begin() + static_cast<std::ptrdiff_t>(span.start);
    into.append(first, first + static_cast<std::ptrdiff_t>(span.end - span.start));
}

std::filesystem::path PathList::path(std::size_t index) const {
    const Span folder_span = folder(index);
    const Span name_span = name(index);
    Name whole;
    // Reserves the exact length of both parts, so that neither append has to reallocate.
    whole.reserve(folder_span.end - folder_span.start + name_span.end - name_span.start);
    add_text(folder_span, whole);
    add_text(name_span, whole);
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
