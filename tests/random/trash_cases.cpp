// SPDX-License-Identifier: GPL-3.0-or-later
#include "random/case_kinds.h"

#include <ctime>
#include <optional>
#include <utility>

#include "app/utils/trash/trash_freedesktop.h"
#include "support/random_tree.h"
#include "support/temp_folder.h"
#include "support/test_mount.h"
#include "support/trash_tree.h"
#include "support/tree_snapshot.h"

namespace tarvelo::random_tests {

using namespace test_support;  // the generated trees and their snapshots
namespace {

const std::string HOME_TRASH = home_trash(".local/share");
// The order matters: generate() mounts a file system at the first and makes the second a plain
// folder.
const std::string VOLUME_TOPS[] = {"volume", "plain-top"};

// Small items, with every kind of entry in few of them.
const TrashedItemMix ITEM_MIX{
    .item = {45, 35, 15, 5},
    .inside = {5, 2, 2, 1},
    .most_inside = 5,
    .record_percent = 80,
    .link_targets = {"/HOME/outside/note.txt", "/HOME/outside/album", "/HOME/outside/missing"}};

// is_home matters when files/ exists but is no folder: for the home trash that fails the whole
// answer, for a volume trash it only skips that trash.
struct FoundTrash {
    std::string path;
    bool is_home = false;
};

// The pointer leads into the map, so it holds only while that entry stays; erasing other entries
// leaves it valid, which expected_emptying relies on.
const SeenEntry* at(const Snapshot& snapshot, const std::string& path) {
    const auto found = snapshot.find(path);
    return found == snapshot.end() ? nullptr : &found->second;
}

// The trashes of this user as the freedesktop rules place them: the home trash, and on each volume a real
// $top/.Trash-$uid, and a real $top/.Trash/$uid when .Trash is a real folder with the sticky bit.
std::vector<FoundTrash> trashes(const Snapshot& snapshot) {
    std::vector<FoundTrash> found;
    if (const SeenEntry* home = at(snapshot, HOME_TRASH); home != nullptr && home->type == 'd') {
        found.push_back({HOME_TRASH, true});
    }
    for (const std::string& top : VOLUME_TOPS) {
        const SeenEntry* shared = at(snapshot, shared_volume_trash(top));
        const SeenEntry* own_shared = at(snapshot, user_trash_in_shared(top));
        // 01000 is the sticky bit: a mode of 01777 passes, 0777 does not, and then the user's
        // folder inside is left out even if it is real.
        const bool sticky = shared != nullptr && shared->type == 'd' && (shared->mode & 01000) != 0;
        if (sticky && own_shared != nullptr && own_shared->type == 'd') {
            found.push_back({user_trash_in_shared(top), false});
        }
        // Checked whatever the shared trash gave, so one volume can add two trashes.
        if (const SeenEntry* own = at(snapshot, own_volume_trash(top)); own != nullptr && own->type == 'd') {
            found.push_back({own_volume_trash(top), false});
        }
    }
    return found;
}

// A home trash that is a link is never followed, wherever it leads: its status and its emptying fail.
bool home_trash_refused(const Snapshot& snapshot) {
    const SeenEntry* home = at(snapshot, HOME_TRASH);
    return home != nullptr && home->type == 'l';
}

// Only direct children count, of every type: a folder is one item however much it holds, and a
// link is one item too.
std::vector<std::string> items_of(const Snapshot& snapshot, const std::string& files) {
    std::vector<std::string> items;
    for (const auto& [path, entry] : snapshot) {
        if (parent_of(path) == files) {
            items.push_back(path);
        }
    }
    return items;
}

// The count of items in every trash's files/ and the bytes of the regular files in them; nothing when the
// home trash's files/ cannot be listed (a volume trash then counts nothing).
std::optional<std::pair<std::int64_t, std::int64_t>> expected_status(const Snapshot& snapshot) {
    if (home_trash_refused(snapshot)) {
        return std::nullopt;
    }
    std::int64_t items = 0;
    std::uintmax_t bytes = 0;
    for (const FoundTrash& trash : trashes(snapshot)) {
        const std::string files = trash.path + "/files";
        const SeenEntry* entry = at(snapshot, files);
        // A missing files/ counts as empty, even in the home trash; only one of another type can
        // spoil the answer.
        if (entry == nullptr) {
            continue;
        }
        if (entry->type != 'd') {
            if (trash.is_home) {
                return std::nullopt;
            }
            continue;
        }
        items += std::ssize(items_of(snapshot, files));
        for (const auto& [path, seen] : snapshot) {
            if (seen.type == 'f' && path != files && is_within(path, files) && reached(snapshot, files, path)) {
                // Plain addition could wrap: two files of 2^63-1 bytes make 2^64-2, which still
                // fits in 64 bits, but a third does not.
                bytes = add_saturated(bytes, seen.size);
            }
        }
    }
    constexpr auto largest = static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max());
    // The sum is unsigned and may pass the signed maximum, so it is cut to that before the cast;
    // two of the huge sparse files already get there.
    return std::pair{items, static_cast<std::int64_t>(std::min(bytes, largest))};
}

// What emptying leaves, and whether it answers that everything went.
bool expected_emptying(Snapshot& snapshot) {
    // A refused home trash makes the answer false from the start, yet the volume trashes below are
    // still emptied.
    bool all_gone = !home_trash_refused(snapshot);
    // The list is built once from the untouched snapshot, so the erasing below cannot change which
    // trashes are visited.
    for (const FoundTrash& trash : trashes(snapshot)) {
        const std::string files = trash.path + "/files";
        const SeenEntry* entry = at(snapshot, files);
        if (entry != nullptr && entry->type != 'd') {
            all_gone = all_gone && !trash.is_home;
            continue;  // a files/ that is no folder is never listed, nor is anything else removed there
        }
        // Copies of the paths, taken first because the loop erases those same entries from the
        // snapshot.
        const auto items = entry == nullptr ? std::vector<std::string>{} : items_of(snapshot, files);
        const SeenEntry* info = at(snapshot, trash.path + "/info");
        // A missing info/ is not unusable: there is then no record to erase, and the answer stays
        // true.
        const bool info_unusable = info != nullptr && info->type != 'd';
        for (const std::string& item : items) {
            // is_within also holds for the item itself, so a folder goes together with everything
            // below it.
            std::erase_if(snapshot, [&item](const auto& seen) { return is_within(seen.first, item); });
            // The item still goes, but its record cannot be removed through such an info, so the
            // answer turns false. With no items the answer is left as it was.
            if (info_unusable) {
                all_gone = false;
            } else {
                // The 1 skips the slash: with files "T/files" (7 characters), "T/files/item3.jpg"
                // gives "item3.jpg".
                snapshot.erase(record_of(trash.path, item.substr(files.size() + 1)));
            }
        }
        // Info files left without their item go too, unless they may still be waiting for it (written in the
        // last ten minutes, or dated in the future); a folder of that name is no info file and stays.
        if (info != nullptr && info->type == 'd') {
            const std::string folder = trash.path + "/info";
            const std::int64_t written_before = std::time(nullptr) - 600;
            // This must come after the items' own records are erased, since it does not look for a
            // matching item: whatever info file is left by now counts as an orphan. That includes
            // every one in a trash without files/.
            std::erase_if(snapshot, [&](const auto& seen) {
                const auto& [path, entry] = seen;
                return parent_of(path) == folder && path.ends_with(".trashinfo") && entry.type != 'd' &&
                       entry.seconds < written_before;
            });
        }
        snapshot.erase(trash.path + "/directorysizes");
    }
    return all_gone;
}

struct TrashCase {
    std::vector<Node> nodes;
};

// The tree follows from the order of the random draws, so adding, removing or moving a draw makes
// old seeds give other trees. Nodes are listed with folders ahead of what they hold.
TrashCase generate(std::uint64_t seed) {
    Rng rng(seed);
    TrashCase c;
    int counter = 0;
    // Returns the path so that a call can be nested, as in fill(add(...)), which lists the trash
    // folder before its contents.
    const auto add = [&](Node::Kind kind, const std::string& path, std::string target = {}) {
        Node node;
        node.kind = kind;
        node.path = path;
        node.target = std::move(target);
        // The range runs from 1970 to 2033, so info files fall on both sides of the ten-minute
        // limit, some of them in the future.
        node.seconds = pick(rng, 0, 2'000'000'000);
        if (kind == Node::Kind::file) {
            node.size = static_cast<std::uintmax_t>(pick(rng, 0, 2000));
            // The chance is drawn only when the first two conditions hold, so a seed can give
            // another tree on a machine that cannot mount.
            if (test_support::can_mount() && path.starts_with(VOLUME_TOPS[0] + "/") && chance(rng, 20)) {
                // Sparse files on the tmpfs, whose sizes together pass what the signed total holds.
                node.size = static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max());
            }
        }
        c.nodes.push_back(node);
        return path;
    };
    // These lie outside every trash and are what the links point to. An emptying that followed a
    // link would show up as a difference here.
    add(Node::Kind::file, "outside/note.txt");
    add(Node::Kind::folder, "outside/album");
    add(Node::Kind::file, "outside/album/photo.jpg");
    // Shares the counter with the names made in fill, so that no two generated names take the same
    // number.
    const TrashedItems trashed(rng, ITEM_MIX, add, [&counter] { return counter++; });
    const auto fill = [&](const std::string& trash) {
        // files/ is real in 88 of 100 cases, a link in 6 and missing in 6; info/ is real in 85, a
        // link in 5 and missing in 10.
        const int files_roll = static_cast<int>(pick(rng, 0, 99));
        const int info_roll = static_cast<int>(pick(rng, 0, 99));
        const bool files_real = files_roll < 88;
        const bool info_real = info_roll < 85;
        if (files_real) {
            add(Node::Kind::folder, trash + "/files");
        } else if (files_roll < 94) {
            add(Node::Kind::link, trash + "/files", "/HOME/outside/album");
        }
        if (info_real) {
            add(Node::Kind::folder, trash + "/info");
        } else if (info_roll < 90) {
            add(Node::Kind::link, trash + "/info", "/HOME/outside/album");
        }
        // Items are made only in a real files/; through a link they would land in the outside
        // album.
        const auto items = files_real ? pick(rng, 0, 6) : 0;
        for (std::int64_t i = 0; i < items; ++i) {
            const std::string name = "item" + std::to_string(counter++) + (chance(rng, 50) ? ".jpg" : "");
            trashed.add_item(trash, name, info_real);
        }
        if (info_real && chance(rng, 20)) {
            add(Node::Kind::file, record_of(trash, "orphan" + std::to_string(counter++)));
        }
        if (chance(rng, 50)) {
            add(Node::Kind::file, trash + "/directorysizes");
        }
    };
    // Of 100 cases about 90 have a real home trash, 5 a link and 5 none at all.
    if (chance(rng, 90)) {
        fill(add(Node::Kind::folder, HOME_TRASH));
    } else if (chance(rng, 50)) {
        // A link to a folder outside, or to the home itself.
        add(Node::Kind::link, HOME_TRASH, chance(rng, 50) ? "/HOME/outside/album" : "/HOME/.");
    }
    add(Node::Kind::mount, VOLUME_TOPS[0]);
    add(Node::Kind::folder, VOLUME_TOPS[1]);
    for (const std::string& top : VOLUME_TOPS) {
        if (chance(rng, 60)) {
            if (chance(rng, 85)) {
                fill(add(Node::Kind::folder, own_volume_trash(top)));
            } else {
                add(Node::Kind::link, own_volume_trash(top), "/HOME/outside/album");
            }
        }
        if (chance(rng, 40)) {
            // Built by hand because add() cannot set the sticky bit. In the fifth of cases without
            // it, the trash filled below must be neither counted nor emptied.
            Node shared;
            shared.kind = Node::Kind::folder;
            shared.path = shared_volume_trash(top);
            shared.sticky = chance(rng, 80);
            c.nodes.push_back(shared);
            fill(add(Node::Kind::folder, user_trash_in_shared(top)));
        }
    }
    return c;
}

std::string pair_text(const std::optional<std::pair<std::int64_t, std::int64_t>>& status) {
    return status ? std::to_string(status->first) + " items, " + std::to_string(status->second) + " bytes"
                  : std::string("no answer");
}

// Builds the tree on disk and checks the status, then the emptying, against the oracle. An empty
// string means that all agreed; otherwise it tells of the first disagreement only.
std::string run(const TrashCase& c) {
    test_support::TempFolder home;
    std::vector<std::unique_ptr<test_support::TestMount>> mounts;
    make_tree(home.path(), placed(c.nodes, home.path()), mounts);
    trash::TrashPlaces places{home / HOME_TRASH, {}};
    for (const std::string& top : VOLUME_TOPS) {
        places.volume_tops.push_back(home / top);
    }
    const Snapshot before = take_snapshot(home.path());
    std::string failure;
    const auto expected = expected_status(before);
    const auto status = trash::recycle_bin_status(places);
    Snapshot after_emptying = before;
    // Worked out on a copy before the real emptying runs; `before` stays whole for the check that
    // asking for the status changed nothing.
    const bool all_gone = expected_emptying(after_emptying);
    if (status != expected) {
        failure = "trash status: " + pair_text(status) + ", expected " + pair_text(expected);
    } else if (const auto changed = first_difference(before, take_snapshot(home.path())); !changed.empty()) {
        // The chain's order counts: the trash is emptied only once the status was right and left
        // the disk alone, and the last snapshot is taken after that.
        failure = "trash status changed the disk: " + changed;
    } else if (const bool emptied = trash::empty_recycle_bin(places); emptied != all_gone) {
        failure = std::string("emptying the trash answered ") + (emptied ? "true" : "false");
    } else if (const auto wrong = first_difference(after_emptying, take_snapshot(home.path())); !wrong.empty()) {
        failure = "emptying the trash: " + wrong;
    }
    // Lets go of the mounts while the temporary home still exists; it is removed on return.
    mounts.clear();
    return failure;
}

}  // namespace

std::string trash_case(std::uint64_t seed) {
    const TrashCase c = generate(seed);
    const std::string failure = run(c);
    if (failure.empty()) {
        return failure;
    }
    TrashCase small = c;
    // Any failure keeps a smaller tree, so the smallest one may fail for another reason than the
    // first did. Each try builds a fresh temporary home.
    small.nodes = shrink(c.nodes, [](const std::vector<Node>& nodes) { return !run(TrashCase{nodes}).empty(); });
    // Run once more to get the message that belongs to the small tree; if it passes this time, the
    // first message is given with a note.
    const std::string again = run(small);
    return (again.empty() ? failure + " (the smallest case did not fail again)" : again) +
           "\n  tree (HOME is the temporary home):\n" + describe(small.nodes);
}

}  // namespace tarvelo::random_tests
