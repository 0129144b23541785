// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/trash_tree.h"

#include <utility>

#include <unistd.h>

namespace tarvelo::test_support {

// Builds the paths of trash folders as plain strings and fills such trashes with randomly drawn
// items. add_item draws a kind, adds the node through the suite's callback, grows a small tree
// below it when it is a folder, and may add a record. The draws share the caller's Rng, held by
// reference, so their order decides what a seed produces.
std::string uid_text() {
    return std::to_string(getuid());
}

std::string home_trash(const std::string& data_home) {
    return data_home + "/Trash";
}

std::string own_volume_trash(const std::string& top) {
    return top + "/.Trash-" + uid_text();
}

std::string shared_volume_trash(const std::string& top) {
    return top + "/.Trash";
}

std::string user_trash_in_shared(const std::string& top) {
    return shared_volume_trash(top) + "/" + uid_text();
}

std::string record_of(const std::string& trash, const std::string& name) {
    return trash + "/info/" + name + ".trashinfo";
}

TrashedItems::TrashedItems(Rng& rng, TrashedItemMix mix, AddNode add, std::function<int()> next_number)
    : rng_(rng), mix_(std::move(mix)), add_(std::move(add)), next_number_(std::move(next_number)) {}

std::string TrashedItems::add_item(const std::string& trash, const std::string& name, bool may_have_record) const {
    const std::string path = trash + "/files/" + name;
    const Node::Kind kind = draw_kind(mix_.item);
    add_entry(kind, path);
    if (kind == Node::Kind::folder) {
        std::vector<std::string> folders = {path};
        // The count is drawn once; each entry then picks its parent among the folders made so far,
        // so the tree may nest or stay flat.
        for (std::int64_t left = pick(rng_, 0, mix_.most_inside); left > 0; --left) {
            const std::string parent = folders[static_cast<std::size_t>(pick(rng_, 0, std::ssize(folders) - 1))];
            const std::string inner = parent + "/n" + std::to_string(next_number_());
            const Node::Kind inner_kind = draw_kind(mix_.inside);
            add_entry(inner_kind, inner);
            if (inner_kind == Node::Kind::folder) {
                folders.push_back(inner);
            }
        }
    }
    // Without may_have_record the chance is not drawn at all, so the flag also changes the draws
    // that follow.
    if (may_have_record && chance(rng_, mix_.record_percent)) {
        return add_(Node::Kind::file, record_of(trash, name), {});
    }
    return {};
}

Node::Kind TrashedItems::draw_kind(const KindWeights& weights) const {
    // The weights form consecutive bands: with 5, 3, 1 and 1 the roll runs from 0 to 9, and 0 to 4
    // is a file, 5 to 7 a folder, 8 a link, 9 a FIFO. Their sum must be positive.
    const auto roll = pick(rng_, 0, weights.files + weights.folders + weights.links + weights.fifos - 1);
    if (roll < weights.files) {
        return Node::Kind::file;
    }
    if (roll < weights.files + weights.folders) {
        return Node::Kind::folder;
    }
    return roll < weights.files + weights.folders + weights.links ? Node::Kind::link : Node::Kind::fifo;
}

void TrashedItems::add_entry(Node::Kind kind, const std::string& path) const {
    std::string target;
    if (kind == Node::Kind::link) {
        // Drawn before the suite draws the link's own time, as the suites always have.
        target = mix_.link_targets[static_cast<std::size_t>(pick(rng_, 0, std::ssize(mix_.link_targets) - 1))];
    }
    add_(kind, path, target);
}

}  // namespace tarvelo::test_support
