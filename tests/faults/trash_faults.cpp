// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/fault_kinds.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "faults/child_process.h"
#include "faults/fault_plan.h"
#include "faults/tree_rules.h"
#include "support/loop_volume.h"
#include "support/random_tree.h"
#include "support/temp_folder.h"
#include "support/trash_tree.h"
#include "support/tree_snapshot.h"
#include "support/unprivileged.h"

namespace tarvelo::fault_tests {
namespace {

namespace fs = std::filesystem;
using test_support::Node;
using test_support::Snapshot;

// The home trash in $XDG_DATA_HOME, and the two kinds of volume trash, on two volume tops.
const std::string DATA_HOME = "data";
const std::string VOLUME_TOPS[] = {"volume", "stick"};

// Folder items large enough for many removals to strike.
const test_support::TrashedItemMix ITEM_MIX{
    .item = {45, 35, 12, 8},
    .inside = {14, 3, 2, 1},
    .most_inside = 30,
    .record_percent = 90,
    .link_targets = {"/HOME/outside/nota.txt", "/HOME/outside/album", "/HOME/outside/nada"}};

std::vector<std::string> trash_folders() {
    return {test_support::home_trash(DATA_HOME), test_support::own_volume_trash(VOLUME_TOPS[0]),
            test_support::user_trash_in_shared(VOLUME_TOPS[1])};
}

struct TrashCase {
    std::vector<Node> nodes;
    Fault fault;
    std::string immutable;           // an info file that cannot be removed (root, on ext4), or none
    std::vector<std::string> fresh;  // orphaned info files written a minute before the run: their items may follow
    // Trash places that another user could have made, or that lead outside a trash, with what lies below them:
    // never read nor emptied, left exactly as they were.
    std::vector<std::string> refused;
    bool home_refused = false;         // the home trash is among them: the emptying must fail
    std::vector<std::string> foreign;  // folders handed to another user before the run (root only)
};

// An orphaned info file this young may still be waiting for its item; one written a minute ago must stay.
constexpr std::int64_t FRESH_AGE = 60;

Node node(Node::Kind kind, const std::string& path, std::uintmax_t size = 0) {
    Node made;
    made.kind = kind;
    made.path = path;
    made.seconds = 1'650'000'000;
    made.size = size;
    return made;
}

// What every case holds: files outside any trash, a volume's own file, and the three trashes, empty.
std::vector<Node> base_nodes() {
    std::vector<Node> nodes = {
        node(Node::Kind::folder, "outside"),
        node(Node::Kind::file, "outside/nota.txt", 120),
        node(Node::Kind::folder, "outside/album"),
        node(Node::Kind::file, "outside/album/foto.jpg", 900),
        node(Node::Kind::folder, DATA_HOME),
        node(Node::Kind::folder, VOLUME_TOPS[0]),
        node(Node::Kind::file, VOLUME_TOPS[0] + "/informe.odt", 300),  // the volume's own files stay
        node(Node::Kind::folder, VOLUME_TOPS[1]),
        node(Node::Kind::folder, test_support::shared_volume_trash(VOLUME_TOPS[1])),
    };
    nodes.back().sticky = true;
    for (const std::string& trash : trash_folders()) {
        for (const char* part : {"", "/files", "/info"}) {
            nodes.push_back(node(Node::Kind::folder, trash + part));
        }
    }
    return nodes;
}

TrashCase generate(std::uint64_t seed, bool immutable) {
    Rng rng(seed);
    TrashCase c;
    int counter = 0;
    const auto add = [&](Node::Kind kind, const std::string& path, std::string target = {}) {
        Node node;
        node.kind = kind;
        node.path = path;
        node.target = std::move(target);
        node.seconds = 1'600'000'000 + pick(rng, 0, 100'000'000);
        node.size = kind == Node::Kind::file ? static_cast<std::uintmax_t>(pick(rng, 0, 4000)) : 0;
        c.nodes.push_back(node);
        ++counter;
        return path;
    };
    c.nodes = base_nodes();
    counter = static_cast<int>(c.nodes.size());
    // Names numbered by the nodes made so far.
    const test_support::TrashedItems trashed(rng, ITEM_MIX, add, [&counter] { return counter; });
    const bool orphans = chance(rng, 20);
    std::vector<std::string> infos;
    for (const std::string& trash : trash_folders()) {
        for (std::int64_t i = pick(rng, 0, 8); i > 0; --i) {
            const std::string record = trashed.add_item(trash, "item" + std::to_string(counter), true);
            if (!record.empty()) {
                infos.push_back(record);
            }
        }
        if (orphans && chance(rng, 60)) {
            infos.push_back(add(Node::Kind::file, test_support::record_of(trash, "gone" + std::to_string(counter))));
        }
        if (chance(rng, 15)) {
            c.fresh.push_back(
                add(Node::Kind::file, test_support::record_of(trash, "coming" + std::to_string(counter))));
        }
        // Another file system mounted inside an item (a tmpfs, or a folder from outside bound there; only as
        // root): nothing on it may go, and the item cannot.
        if (chance(rng, 15)) {
            const std::string name = "mounted" + std::to_string(counter);
            const std::string item = add(Node::Kind::folder, trash + "/files/" + name);
            add(Node::Kind::file, item + "/beside");
            const bool bind = chance(rng, 50);
            add(Node::Kind::mount, item + "/m", bind ? "/HOME/outside/album" : "");
            if (!bind) {
                add(Node::Kind::file, item + "/m/foto.jpg");
            }
            infos.push_back(add(Node::Kind::file, test_support::record_of(trash, name)));
        }
        if (chance(rng, 50)) {
            add(Node::Kind::file, trash + "/directorysizes");
        }
    }
    if (immutable) {
        if (infos.empty()) {
            infos.push_back(add(Node::Kind::file, test_support::record_of(trash_folders()[0], "gone")));
        }
        c.immutable = infos[static_cast<std::size_t>(pick(rng, 0, std::ssize(infos) - 1))];
    }
    c.fault = random_fault(rng, {{"unlink", counter}, {"open", counter / 3 + 6}}, 20);
    return c;
}

// ---- The oracle ----

// What emptying may remove: whatever lies in a trash's files/ and info/, and its size cache.
std::vector<std::string> removable(const Snapshot& snapshot) {
    std::vector<std::string> paths;
    for (const std::string& trash : trash_folders()) {
        for (const auto& [path, entry] : snapshot) {
            const std::string parent = test_support::parent_of(path);
            if (parent == trash + "/files" || parent == trash + "/info" || path == trash + "/directorysizes") {
                paths.push_back(path);
            }
        }
    }
    return paths;
}

Snapshot within(const Snapshot& snapshot, const std::string& top) {
    Snapshot part;
    for (const auto& [path, entry] : snapshot) {
        if (test_support::is_within(path, top)) {
            part.emplace(path, entry);
        }
    }
    return part;
}

// An entry left in a trash's files/ or info/ (but the young orphaned info files, which stay), or nothing. A
// volume trash that cannot be opened is passed over, as it is by the count: under an injected fault, a volume
// trash left exactly as it was is not counted.
std::string left_in_trash(const Snapshot& before, const Snapshot& after, bool traced,
                          const std::vector<std::string>& fresh, const std::vector<std::string>& refused) {
    const auto trashes = trash_folders();
    for (std::size_t i = 0; i < trashes.size(); ++i) {
        const std::string& trash = trashes[i];
        if (std::any_of(refused.begin(), refused.end(),
                        [&trash](const std::string& place) { return test_support::is_within(trash, place); })) {
            continue;
        }
        std::string left;
        for (const auto& [path, entry] : after) {
            const std::string parent = test_support::parent_of(path);
            if (left.empty() && (parent == trash + "/files" || parent == trash + "/info") &&
                std::find(fresh.begin(), fresh.end(), path) == fresh.end()) {
                left = path;
            }
        }
        const bool passed_over =
            i > 0 && traced && test_support::first_difference(within(before, trash), within(after, trash)).empty();
        if (!left.empty() && !passed_over) {
            return left;
        }
    }
    return {};
}

// An item that had its info file before the run and is still there without it: it can no longer be restored.
std::string item_without_record(const Snapshot& before, const Snapshot& after) {
    for (const std::string& trash : trash_folders()) {
        for (const auto& [path, entry] : after) {
            if (test_support::parent_of(path) != trash + "/files") {
                continue;
            }
            const std::string record = test_support::record_of(trash, path.substr(trash.size() + 7));
            if (before.contains(record) && !after.contains(record)) {
                return path + " is left without its record " + record + " (it can no longer be restored)";
            }
        }
    }
    return {};
}

// What a case keeps whatever the emptying does: the young orphaned info files, what lies on the other file
// systems mounted inside items, and the refused trash places.
std::vector<std::string> kept_paths(const TrashCase& c) {
    std::vector<std::string> kept = mounted_paths(c.nodes);
    kept.insert(kept.end(), c.fresh.begin(), c.fresh.end());
    kept.insert(kept.end(), c.refused.begin(), c.refused.end());
    return kept;
}

std::string check_run(const TrashCase& c, const Snapshot& before, const Snapshot& after, const ChildResult& result,
                      bool traced, bool must_finish, bool cannot_all_go) {
    if (const auto changed = unchanged_outside(before, after, removable(before)); !changed.empty()) {
        return "outside the trashes' files/ and info/: " + changed;
    }
    if (const auto changed = unchanged_within(before, after, kept_paths(c)); !changed.empty()) {
        return "an orphaned info file written a minute ago, another file system mounted in an item, or a refused "
               "trash: " +
               changed;
    }
    // Whether the run finished or was killed at any step.
    if (const auto orphan = item_without_record(before, after); !orphan.empty()) {
        return orphan;
    }
    if (!result.finished) {
        return must_finish ? "a run without a fault did not finish" : std::string{};
    }
    const std::string left = left_in_trash(before, after, traced, c.fresh, c.refused);
    if (c.home_refused) {
        return field(result, "success") == "0" ? std::string{} : "a refused home trash answered success true";
    }
    if (field(result, "success") == "1") {
        return left.empty() ? std::string{} : "success true, but " + left + " is still there";
    }
    if (must_finish && !cannot_all_go) {
        return "a run without a fault answered success false" + (left.empty() ? "" : " (" + left + " is left)");
    }
    return {};
}

bool set_immutable(const fs::path& path, bool immutable) {
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int flags = 0;
    const bool done = file >= 0 && ioctl(file, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                       ioctl(file, FS_IOC_SETFLAGS, &flags) == 0);
    if (file >= 0) {
        close(file);
    }
    return done;
}

Pace& pace() {
    static Pace per_entry(0.00005);
    return per_entry;
}

std::string describe(const TrashCase& c) {
    return "  fault: " + describe(c.fault) + (c.immutable.empty() ? "" : "\n  immutable: " + c.immutable) +
           "\n  tree (HOME is the case's top):\n" + test_support::describe(c.nodes);
}

std::string run(const TrashCase& c, const fs::path& home) {
    std::vector<std::unique_ptr<test_support::TestMount>> mounts;
    test_support::make_tree(home, test_support::placed(c.nodes, home), mounts);
    for (const std::string& path : c.fresh) {
        const timespec written{time(nullptr) - FRESH_AGE, 0};
        const timespec times[2] = {written, written};
        utimensat(AT_FDCWD, (home / path).c_str(), times, 0);
    }
    if (!c.immutable.empty() && !set_immutable(home / c.immutable, true)) {
        return "cannot make " + c.immutable + " immutable";
    }
    for (const std::string& path : c.foreign) {
        test_support::give_to_unprivileged(home / path);
    }
    std::string failure;
    for (int round = 0; round < 2 && failure.empty(); ++round) {
        const bool with_fault = round == 0;
        const Snapshot before = test_support::take_snapshot(home);
        ChildRun child;
        child.arguments = {"trash", (home / VOLUME_TOPS[0]).string(), (home / VOLUME_TOPS[1]).string()};
        child.environment = {"XDG_DATA_HOME=" + (home / DATA_HOME).string()};
        if (with_fault) {
            strike(child, c.fault, pace(), static_cast<double>(before.size()));
        }
        const ChildResult result = run_child(child);
        if (!result.trouble.empty()) {
            failure = "the child could not run: " + result.trouble;
            break;
        }
        if (with_fault) {
            tally_fault(c.fault, result);
        }
        if (result.finished && (!with_fault || c.fault.kind == Fault::Kind::none)) {
            pace().learn(result.seconds, static_cast<double>(before.size()));
        }
        const bool must_finish = !with_fault || c.fault.kind == Fault::Kind::none;
        const bool cannot_all_go = !c.immutable.empty() || !mounted_paths(c.nodes).empty();
        if (const auto wrong = check_run(c, before, test_support::take_snapshot(home), result, !child.strace.empty(),
                                         must_finish, cannot_all_go);
            !wrong.empty()) {
            failure = (with_fault ? "first run: " : "second run: ") + wrong;
        }
    }
    if (!c.immutable.empty()) {
        set_immutable(home / c.immutable, false);
    }
    return failure;
}

CaseOutcome run_case(const TrashCase& c) {
    test_support::TempFolder temp;
    std::optional<test_support::LoopVolume> volume;
    fs::path home = temp.path();
    if (!c.immutable.empty()) {
        // Only an ext4 volume of the case's own is sure to keep the immutable flag.
        volume.emplace(temp.path(), test_support::LoopVolume::Kind::ext4, 16);
        if (!volume->mounted()) {
            return {{}, volume->failure()};
        }
        home = volume->root() / "case";
        fs::create_directory(home);
    }
    std::string failure = run(c, home);
    if (!failure.empty()) {
        failure += "\n" + describe(c);
    }
    return {failure, {}};
}

}  // namespace

CaseOutcome trash_case(std::uint64_t seed) {
    return run_case(generate(seed, false));
}

CaseOutcome trash_immutable_case(std::uint64_t seed) {
    return run_case(generate(seed, true));
}

CaseOutcome trash_fixed_case(std::size_t index) {
    TrashCase c;
    c.nodes = base_nodes();
    const std::string home_trash = trash_folders()[0];
    c.nodes.push_back(node(Node::Kind::file, home_trash + "/files/carta.odt", 500));
    c.nodes.push_back(node(Node::Kind::file, home_trash + "/info/carta.odt.trashinfo", 80));
    switch (index) {
        case 0:
            c.nodes.push_back(node(Node::Kind::file, home_trash + "/info/borrada.odt.trashinfo", 80));
            break;
        case 1:
            // The first removal is the item's, the second its info file's.
            c.fault.kind = Fault::Kind::kill_at_call;
            c.fault.family = "unlink";
            c.fault.count = 2;
            break;
        case 2:
            c.immutable = home_trash + "/info/carta.odt.trashinfo";
            break;
        case 3: {
            // Killed at each removal in turn (the files of an item folder, the folder, its info file, the next
            // item...): whatever step the kill lands on, no item is left without its info file.
            c.nodes.push_back(node(Node::Kind::folder, home_trash + "/files/album"));
            c.nodes.push_back(node(Node::Kind::file, home_trash + "/files/album/a.jpg", 300));
            c.nodes.push_back(node(Node::Kind::file, home_trash + "/files/album/b.jpg", 300));
            c.nodes.push_back(node(Node::Kind::file, home_trash + "/info/album.trashinfo", 80));
            c.fault.kind = Fault::Kind::kill_at_call;
            c.fault.family = "unlink";
            for (c.fault.count = 1; c.fault.count <= 8; ++c.fault.count) {
                if (CaseOutcome outcome = run_case(c); !outcome.failure.empty()) {
                    return outcome;
                }
            }
            return {};
        }
        case 4:
            // An orphaned info file written a minute ago, beside an old one: its item may be on its way.
            c.nodes.push_back(node(Node::Kind::file, home_trash + "/info/borrada.odt.trashinfo", 80));
            c.nodes.push_back(node(Node::Kind::file, home_trash + "/info/llegando.odt.trashinfo", 80));
            c.fresh.push_back(home_trash + "/info/llegando.odt.trashinfo");
            break;
        case 5:
        case 6:
            // Another file system mounted inside an item: a tmpfs, or a folder from outside bound there.
            if (!test_support::can_mount()) {
                return {{}, "mounting a file system needs root"};
            }
            c.nodes.push_back(node(Node::Kind::folder, home_trash + "/files/album"));
            c.nodes.push_back(node(Node::Kind::file, home_trash + "/files/album/a.jpg", 300));
            c.nodes.push_back(node(Node::Kind::mount, home_trash + "/files/album/m"));
            if (index == 5) {
                c.nodes.push_back(node(Node::Kind::file, home_trash + "/files/album/m/b.jpg", 300));
            } else {
                c.nodes.back().target = "/HOME/outside/album";
            }
            c.nodes.push_back(node(Node::Kind::file, home_trash + "/info/album.trashinfo", 80));
            break;
        case 7:
            // An I/O error at each opening in turn, with an old orphaned info file and a size cache alone in a
            // volume trash whose files/ is empty: whichever opening fails, success means that every files/ and
            // info/ is empty (the cache's removal shows that the trash was not passed over).
            c.nodes.push_back(node(Node::Kind::file, trash_folders()[1] + "/info/borrada.odt.trashinfo", 80));
            c.nodes.push_back(node(Node::Kind::file, trash_folders()[1] + "/directorysizes", 40));
            c.fault.kind = Fault::Kind::error_at_call;
            c.fault.family = "open";
            c.fault.error = "EIO";
            for (c.fault.count = 1; c.fault.count <= 24; ++c.fault.count) {
                if (CaseOutcome outcome = run_case(c); !outcome.failure.empty()) {
                    return outcome;
                }
            }
            return {};
        case 8:
        case 9: {
            // The home trash is a link to a trash outside, or the home itself is bound there (root only): neither is
            // a trash of this user's own, and the home's files/ and info/ were never trashed.
            const bool bound = index == 9;
            if (bound && !test_support::can_mount()) {
                return {{}, "mounting a file system needs root"};
            }
            std::erase_if(c.nodes, [&](const Node& made) { return test_support::is_within(made.path, home_trash); });
            const std::string target = bound ? "" : "outside/papelera/";
            if (bound) {
                c.refused = {"files", "info"};
            } else {
                c.nodes.push_back(node(Node::Kind::folder, "outside/papelera"));
                c.refused = {"outside/papelera"};
            }
            c.nodes.push_back(node(Node::Kind::folder, target + "files"));
            c.nodes.push_back(node(Node::Kind::file, target + "files/carta.odt", 500));
            c.nodes.push_back(node(Node::Kind::folder, target + "info"));
            c.nodes.push_back(node(Node::Kind::file, target + "info/carta.odt.trashinfo", 80));
            Node trash = node(bound ? Node::Kind::mount : Node::Kind::link, home_trash);
            trash.target = bound ? "/HOME/." : "/HOME/outside/papelera";
            c.nodes.push_back(trash);
            c.refused.push_back(home_trash);
            c.home_refused = true;
            break;
        }
        case 10:
        case 11:
        case 12:
        case 13: {
            // A volume trash that another user could have made: a shared .Trash without the sticky bit, or that is a
            // link; this user's folder in it, or .Trash-$uid, owned by another user (root only); this user's
            // folder in .Trash that is a link. Each holds an item, and is passed over.
            const std::string shared = test_support::shared_volume_trash(VOLUME_TOPS[1]);
            const std::string mine = trash_folders()[2];
            const auto item_in = [&c](const std::string& trash) {
                c.nodes.push_back(node(Node::Kind::file, trash + "/files/foto.jpg", 300));
                c.nodes.push_back(node(Node::Kind::file, trash + "/info/foto.jpg.trashinfo", 80));
            };
            const auto link_instead = [&c](const std::string& place, const std::string& outside) {
                std::erase_if(c.nodes, [&](const Node& made) { return test_support::is_within(made.path, place); });
                for (const char* part : {"", "/files", "/info"}) {
                    c.nodes.push_back(node(Node::Kind::folder, outside + part));
                }
                Node link = node(Node::Kind::link, place);
                link.target = "/HOME/" + outside;
                c.nodes.push_back(link);
                c.refused = {place, outside};
            };
            if (index == 10) {
                for (Node& made : c.nodes) {
                    made.sticky = made.sticky && made.path != shared;
                }
                item_in(mine);
                c.refused = {shared};
            } else if (index == 11) {
                const std::string outside = "outside/compartida";
                std::erase_if(c.nodes, [&](const Node& made) { return test_support::is_within(made.path, shared); });
                c.nodes.push_back(node(Node::Kind::folder, outside));
                c.nodes.back().sticky = true;
                for (const char* part : {"", "/files", "/info"}) {
                    c.nodes.push_back(node(Node::Kind::folder, outside + "/" + test_support::uid_text() + part));
                }
                item_in(outside + "/" + test_support::uid_text());
                c.nodes.push_back(node(Node::Kind::link, shared));
                c.nodes.back().target = "/HOME/" + outside;
                c.refused = {shared, outside};
            } else if (index == 12) {
                if (!test_support::can_switch_user()) {
                    return {{}, "handing a folder to another user needs root"};
                }
                item_in(mine);
                item_in(trash_folders()[1]);
                c.foreign = {mine, trash_folders()[1]};
                c.refused = {mine, trash_folders()[1]};
            } else {
                link_instead(mine, "outside/mia");
                item_in("outside/mia");
            }
            break;
        }
        default:
            return {};
    }
    return run_case(c);
}

}  // namespace tarvelo::fault_tests
