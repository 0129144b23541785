// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/test_mount.h"

// A generated folder tree as data, so that a failing case can be made smaller and printed.
namespace tarvelo::test_support {

/// Wide enough for any time in nanoseconds, and for a sum of file sizes times 100.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 WideUnsigned;

/// Files larger than this are made sparse (on a tmpfs they may reach 2^63 - 1 bytes) and never read.
inline constexpr std::uintmax_t HUGE_FILE = std::uintmax_t{1} << 20;

/// One entry to make, below a temporary home; parents come before their entries.
struct Node {
    enum class Kind { file, folder, link, fifo, mount };
    Kind kind = Kind::file;
    std::string path;  ///< relative to the home, '/'-separated
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    std::uintmax_t size = 0;
    std::string target;   ///< a link's target as written into the link; a mount's folder to bind (else a tmpfs)
    bool sticky = false;  ///< a folder open to all with the sticky bit, as a shared trash wants
    int mode = -1;        ///< a folder's permission bits, when not the default
};

/// The generator of one case.
using Rng = std::mt19937_64;

/// A whole number in [low, high].
std::int64_t pick(Rng& rng, std::int64_t low, std::int64_t high);

/// True with the given chance in percent.
bool chance(Rng& rng, int percent);

/// The nodes with the placeholder "/HOME/" that starts absolute link targets replaced by the home.
std::vector<Node> placed(std::vector<Node> nodes, const std::filesystem::path& home);

/// Makes the nodes below `home`; mounts (a fresh tmpfs or a bind mount of its target, only when root; a plain
/// folder otherwise) stay in `mounts` until it is cleared, which must happen before the home is removed.
void make_tree(const std::filesystem::path& home, const std::vector<Node>& nodes,
               std::vector<std::unique_ptr<TestMount>>& mounts);

/// The nodes without the one at `index` and those below it.
std::vector<Node> without(const std::vector<Node>& nodes, std::size_t index);

/// Removes items one at a time, from the last, as long as `fails` still answers true for what is left;
/// `without(items, i)` gives the items less the one at `i` and whatever hangs on it.
template <class Item, class Without, class Fails>
std::vector<Item> shrink(std::vector<Item> items, const Without& without, const Fails& fails) {
    for (bool smaller = true; smaller;) {
        smaller = false;
        for (std::size_t i = items.size(); i-- > 0;) {
            auto candidate = without(items, i);
            if (fails(candidate)) {
                items = std::move(candidate);
                smaller = true;
                break;
            }
        }
    }
    return items;
}

/// Removes nodes one at a time, from the deepest, as long as `fails` still answers true.
template <class Fails>
std::vector<Node> shrink(std::vector<Node> nodes, const Fails& fails) {
    return shrink(std::move(nodes), without, fails);
}

/// The nodes as lines that a reader can rebuild the tree from.
std::string describe(const std::vector<Node>& nodes);

/// A time split into seconds and nanoseconds from a count of nanoseconds since 1970.
void set_time(Node& node, Wide nanoseconds_since_epoch);

}  // namespace tarvelo::test_support
