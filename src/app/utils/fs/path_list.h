// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <vector>

#include "app/utils/fs/file_tree.h"

namespace tarvelo::file_tree {

/// Paths in the platform's own encoding, each a folder and a name, kept end to end in one buffer with each
/// folder once for a run of paths in it: about its name's bytes and a dozen more per path, where a
/// std::filesystem::path holds every component of its path again as a path of its own. The buffer grows in
/// blocks, never moved to a larger one, so that growing never holds it twice.
class PathList {
public:
    /// Appends the path `folder` followed by `name`; `folder` ends in a separator or is empty.
    void push_back(NameView folder, NameView name);

    /// Appends every path of `other`, in its order.
    void append(const PathList& other);

    std::size_t size() const { return folder_of_.size(); }
    bool empty() const { return folder_of_.empty(); }

    /// The path at `index`, built as a std::filesystem::path; the only place where one is.
    std::filesystem::path path(std::size_t index) const;

    /// Every path, built as std::filesystem::path.
    std::vector<std::filesystem::path> paths() const;

private:
    struct Span {
        std::size_t start;
        std::size_t end;
    };
    Span folder(std::size_t index) const;
    Span name(std::size_t index) const;
    void add_text(Span span, Name& into) const;

    std::deque<Name::value_type> text_;    // the folders' and names' characters, end to end
    std::vector<Span> folders_;            // where each folder's characters lie
    std::deque<std::size_t> ends_;         // where each path's name ends; it starts after the folder or name before it
    std::deque<std::uint32_t> folder_of_;  // each path's folder
};

}  // namespace tarvelo::file_tree
