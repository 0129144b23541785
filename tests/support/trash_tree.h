// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/random_tree.h"

// Trash folders in a generated tree, placed as the freedesktop rules place them, and the trashed items in them.
namespace tarvelo::test_support {

/// This user's id, as the names of volume trashes carry it.
std::string uid_text();

/// The home trash in a data home ($XDG_DATA_HOME, by default .local/share).
std::string home_trash(const std::string& data_home);

/// A volume's trash of this user alone: $top/.Trash-$uid.
std::string own_volume_trash(const std::string& top);

/// A volume's trash for all its users, which counts only as a real folder with the sticky bit: $top/.Trash.
std::string shared_volume_trash(const std::string& top);

/// This user's trash within the shared one: $top/.Trash/$uid.
std::string user_trash_in_shared(const std::string& top);

/// The record in the trash's info/ of the item `name` in its files/.
std::string record_of(const std::string& trash, const std::string& name);

/// How often a roll draws each kind of entry (in this order: files, folders, links, FIFOs), each out of their sum.
struct KindWeights {
    int files = 0;
    int folders = 0;
    int links = 0;
    int fifos = 0;
};

/// How a suite draws its trashed items.
struct TrashedItemMix {
    KindWeights item;                       ///< what an item is
    KindWeights inside;                     ///< what a folder item holds
    std::int64_t most_inside = 0;           ///< the most entries that a folder item holds
    int record_percent = 0;                 ///< the chance that an item has its record in info/
    std::vector<std::string> link_targets;  ///< where links lead, all outside the trashes
};

/// Adds a node with the time and size that the suite gives it, and answers its path.
using AddNode = std::function<std::string(Node::Kind kind, const std::string& path, const std::string& target)>;

/// Adds trashed items to a suite's tree as its mix draws them.
class TrashedItems {
public:
    /// `next_number` gives the number in the name of the next entry inside a folder item.
    TrashedItems(Rng& rng, TrashedItemMix mix, AddNode add, std::function<int()> next_number);

    /// Adds the item `name` to the trash's files/: a file, a folder holding a small tree, a link, or a FIFO;
    /// and, when `may_have_record` and the draw agree, its record. Answers the record's path, or empty.
    std::string add_item(const std::string& trash, const std::string& name, bool may_have_record) const;

private:
    Node::Kind draw_kind(const KindWeights& weights) const;
    // Adds an entry of the drawn kind; a folder empty, for the caller to fill.
    void add_entry(Node::Kind kind, const std::string& path) const;

    Rng& rng_;
    TrashedItemMix mix_;
    AddNode add_;
    std::function<int()> next_number_;
};

}  // namespace tarvelo::test_support
