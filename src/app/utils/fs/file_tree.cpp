// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_tree.h"

#include <algorithm>
#include <utility>

#include "app/utils/fs/file_tree_p.h"

// Folder's members that both platforms share, over the one read, walk and removal (each platform's own
// members are in file_tree_posix.cpp and file_tree_windows.cpp), and what is built on an open folder alike.
namespace tarvelo::file_tree {

std::optional<FileContents> Folder::read_file(const Name& name, std::uintmax_t largest, const HeadCheck& head) const {
    return read_whole_file(ref_of(native_), name, largest, head);
}

// A folder whose place cannot be read counts as sharing no mount, so false can also mean "not
// known".
bool Folder::shares_mount_with(const Folder& other) const {
    const auto own = place_of(ref_of(native_));
    const auto others = place_of(ref_of(other.native_));
    return own && others && own->same_mount(*others);
}

std::optional<std::vector<Name>> Folder::names() const {
    std::vector<Name> names;
    // The visitor never stops the listing, so any end but `finished` is a failure, and the names
    // gathered so far are dropped rather than passed off as the whole.
    if (list([&names](const Name& name) {
            names.push_back(name);
            return true;
        }) != WalkEnd::finished) {
        return std::nullopt;
    }
    return names;
}

WalkEnd Folder::list(const NameVisitor& visit) const {
    // A stream of its own: reading through the folder's descriptor would move its position.
    auto listed = open_walk_top(ref_of(native_));
    if (!listed) {
        return WalkEnd::failed;
    }
    Listing listing;
    // A null entry means the end of the listing or a fault in reading it; only failed(), asked
    // after the loop, tells which.
    while (const ListedEntry* entry = listing.next(*listed)) {
        if (!visit(entry->name)) {
            return WalkEnd::stopped;
        }
    }
    return listing.failed() ? WalkEnd::failed : WalkEnd::finished;
}

bool Folder::remove_tree(const Name& name, const RemovalRule& may_remove) const {
    return remove_tree_in(ref_of(native_), name, may_remove);
}

// The rule on other file systems goes to the opening as well, because the start itself may be a
// mounted volume, which must be judged before the walk begins.
WalkEnd Folder::walk(const Name& name, const WalkRules& rules, const WalkVisitor& visit) const {
    return walk_from(open_walk_top(ref_of(native_), name, rules.other_file_systems), {}, rules, visit);
}

WalkEnd Folder::walk(const WalkRules& rules, const WalkVisitor& visit) const {
    return walk_from(open_walk_top(ref_of(native_)), {}, rules, visit);
}

std::optional<EntryStatus> status_at(const std::filesystem::path& path) {
    // A path such as "photos/" or "/" names no entry inside a parent, so the folder itself is
    // opened and asked.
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
        // Without a further separator find gives npos, which min turns into the rest of the path.
        // "a/b" gives "a", then "b"; "a//b" gives "a", then an empty name, which is refused.
        const std::size_t end = std::min(relative.find(separator), relative.size());
        const Name name(relative.substr(0, end));
        const bool is_walk_name = !name.empty() && name != Name(1, '.') && name != Name(2, '.');
        // The subfolder is opened through its parent before the assignment closes that parent, so
        // a deep path holds no more than two of these folders open at once. A failed opening has
        // no folder, which ends the loop with its outcome kept.
        opening = is_walk_name ? opening.folder->open_folder(name) : FolderOpening{};
        relative.remove_prefix(std::min(end + 1, relative.size()));
    }
    return opening;
}

FolderOpening open_holding(const std::filesystem::path& path, const std::optional<std::filesystem::path>& within) {
    constexpr auto separator = std::filesystem::path::preferred_separator;
    if (!within) {
        const std::filesystem::path parent = path.parent_path();
        return Folder::open(parent.empty() ? std::filesystem::path(".") : parent);
    }
    const Name prefix = entry_prefix(*within);
    Name native = path.native();
    std::replace(native.begin(), native.end(), std::filesystem::path::value_type('/'), separator);
    // The comparison is by spelling alone, so `path` must begin just as `within` is written. The
    // prefix ends in a separator, which keeps "/p2/x" from passing as something below "/p".
    if (!native.starts_with(prefix)) {
        return {};
    }
    const NameView below = NameView(native).substr(prefix.size());
    // With "/p" and "/p/a/b.jpg", `below` is "a/b.jpg" and the folder "a" is opened below "/p".
    // For "/p/b.jpg" no separator is left, and the empty path opens "/p" itself.
    const std::size_t last = below.rfind(separator);
    return open_below(*within, last == NameView::npos ? NameView{} : below.substr(0, last));
}

Name entry_prefix(const std::filesystem::path& top) {
    constexpr auto separator = std::filesystem::path::preferred_separator;
    Name prefix = top.native();
    std::replace(prefix.begin(), prefix.end(), std::filesystem::path::value_type('/'), separator);
    // "/p" becomes "/p/", while "/" ends in a separator already and gets no second one.
    if (prefix.empty() || prefix.back() != separator) {
        prefix.push_back(separator);
    }
    return prefix;
}

}  // namespace tarvelo::file_tree
