// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/random_tree.h"
#include "support/tree_snapshot.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelo::test_support {

// Draws the random values of a generated tree, builds the tree on disk, and trims or prints its
// node list. The nodes are plain data: `placed`, `without` and `describe` work on the list alone,
// and `make_tree` turns it into real entries. Targets that still carry the "/HOME/" placeholder
// must go through `placed` first. `make_tree` relies on parents coming before their entries and
// works in three passes, entries, then permission bits, then times, because an earlier pass run
// later would disturb what the others set.
std::int64_t pick(Rng& rng, std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
}

// The draw is one of 0 to 99, so 30 holds for 0 to 29, 0 percent is never true and 100 always is.
bool chance(Rng& rng, int percent) {
    return pick(rng, 0, 99) < percent;
}

void set_time(Node& node, Wide nanoseconds_since_epoch) {
    constexpr Wide billion = 1'000'000'000;
    Wide seconds = nanoseconds_since_epoch / billion;
    Wide rest = nanoseconds_since_epoch % billion;
    // Division rounds towards zero, but a timespec wants nanoseconds from 0 to 999'999'999. One
    // nanosecond before 1970 gives 0 s and -1 ns, which becomes -1 s and 999'999'999 ns.
    if (rest < 0) {
        rest += billion;
        --seconds;
    }
    node.seconds = static_cast<std::int64_t>(seconds);
    node.nanoseconds = static_cast<long>(rest);
}

void make_tree(const std::filesystem::path& home, const std::vector<Node>& nodes,
               std::vector<std::unique_ptr<TestMount>>& mounts) {
    std::error_code error;
    for (const Node& node : nodes) {
        const std::filesystem::path path = home / node.path;
        std::filesystem::create_directories(path.parent_path(), error);
        switch (node.kind) {
            case Node::Kind::file: {
                std::ofstream out(path, std::ios::binary);
                if (node.size > HUGE_FILE) {
                    // The stream has created the file empty by now, which `truncate` needs, since
                    // it lengthens only a file that exists.
                    out.close();
                    // Sparse: no room taken. Where it fails the file stays empty, and the snapshots say so.
                    [[maybe_unused]] const int cut = truncate(path.c_str(), static_cast<off_t>(node.size));
                    break;
                }
                std::string bytes(node.size, '\0');
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    // The content follows from the position and the length of the path: with a
                    // path of 5 characters, byte 0 is 5, byte 1 is 36 and byte 9 is 284 & 0xff =
                    // 28. A rebuilt tree therefore holds the same bytes.
                    bytes[i] = static_cast<char>((i * 31 + node.path.size()) & 0xff);
                }
                out << bytes;
                break;
            }
            case Node::Kind::folder:
                std::filesystem::create_directory(path, error);
                if (node.sticky) {
                    // Set by `chmod` because the umask would cut the bits of a new folder. A
                    // `mode` of zero or more replaces them in the next pass, the sticky bit
                    // included.
                    chmod(path.c_str(), 01777);
                }
                break;
            case Node::Kind::link:
                std::filesystem::create_symlink(node.target, path, error);
                break;
            case Node::Kind::fifo:
                mkfifo(path.c_str(), 0644);
                break;
            case Node::Kind::mount:
                if (can_mount()) {
                    // Mounted in list order, so that the nodes below this path, which come later,
                    // land inside the mounted file system and are not hidden beneath it.
                    mounts.push_back(node.target.empty() ? std::make_unique<TestMount>(path)
                                                         : std::make_unique<TestMount>(node.target, path));
                } else {
                    std::filesystem::create_directory(path, error);
                }
                break;
        }
    }
    // A pass of its own: a folder that loses its write permission would refuse the entries still
    // to be made in it.
    for (const Node& node : nodes) {
        if (node.mode >= 0) {
            chmod((home / node.path).c_str(), static_cast<mode_t>(node.mode));
        }
    }
    // Times last, deepest first, since making an entry changes its folder's time.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const timespec stamp{static_cast<time_t>(it->seconds), it->nanoseconds};
        const timespec times[2] = {stamp, stamp};
        // A link gets the time itself; following it would change the target, which may be a node
        // with its own time.
        utimensat(AT_FDCWD, (home / it->path).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

std::vector<Node> placed(std::vector<Node> nodes, const std::filesystem::path& home) {
    for (Node& node : nodes) {
        if (node.target.starts_with("/HOME/")) {
            // Cuts the six characters of "/HOME/", the last slash too: "/HOME/a/b" leaves "a/b".
            // With the slash kept, the right side would be absolute and `/` would drop the home.
            node.target = (home / node.target.substr(6)).string();
        }
    }
    return nodes;
}

// `index` must be below the size of the list. Entries below the removed node go with it, or
// `make_tree` would bring their parent back as a plain folder.
std::vector<Node> without(const std::vector<Node>& nodes, std::size_t index) {
    std::vector<Node> kept;
    for (const Node& node : nodes) {
        if (!is_within(node.path, nodes[index].path)) {
            kept.push_back(node);
        }
    }
    return kept;
}

std::string describe(const std::vector<Node>& nodes) {
    // Indexed by the value of `Node::Kind`, so the names must keep the order of that enum and grow
    // with it.
    static constexpr const char* kinds[] = {"file", "folder", "link", "fifo", "mount"};
    std::string text;
    for (const Node& node : nodes) {
        text += "  " + std::string(kinds[static_cast<int>(node.kind)]) + " " + node.path + "  time " +
                std::to_string(node.seconds) + "." + std::to_string(node.nanoseconds);
        if (node.kind == Node::Kind::file) {
            text += "  " + std::to_string(node.size) + " bytes";
        }
        if (node.kind == Node::Kind::link || (node.kind == Node::Kind::mount && !node.target.empty())) {
            text += "  -> " + node.target;
        }
        if (node.mode >= 0) {
            char mode[16];
            std::snprintf(mode, sizeof mode, "%04o", node.mode);
            text += std::string("  mode ") + mode;
        }
        text += "\n";
    }
    return text;
}

}  // namespace tarvelo::test_support
