// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/fault_kinds.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "faults/child_process.h"
#include "faults/fault_plan.h"
#include "faults/tree_rules.h"
#include "support/downloads_age.h"
#include "support/image_fixtures.h"
#include "support/random_tree.h"
#include "support/temp_folder.h"
#include "support/tree_snapshot.h"

namespace tarvelo::fault_tests {
namespace {

namespace fs = std::filesystem;
using test_support::is_old_download;
using test_support::Node;
using test_support::Snapshot;

// Builds a home with a Downloads folder, from a seed or by hand, has a child process clean it, and
// compares the disk before and after with what the rules allow. The path is generate or
// downloads_fixed_case, then run, which calls check_run after each of two rounds; check_run takes
// its expectations from select. The first round carries the fault or the file saved again, the
// second carries neither and must finish what the first left. Failures travel as text, where an
// empty string means that the round passed.
constexpr std::int64_t DAY = 86400;

// An old download saved again by another program at the moment the clean has judged it old: in place
// ("saved"), or written aside and renamed over it ("renamed"), with the time of the clean's `now`.
struct SavedAgain {
    // Goes to the child as KIND after --change-at-status, so the spelling must match what
    // fault_child accepts.
    std::string kind;
    std::string path;  // relative to the home; empty: none
};

struct DownloadsCase {
    std::vector<Node> nodes;
    std::string downloads = "Downloads";  // the path given to the clean, relative to the temporary folder
    bool refused = false;  // it leads to its home or above: the clean answers ok false and touches nothing
    bool include_folders = false;
    std::int64_t now = 0;  // whole seconds, as the child takes it
    Fault fault;
    SavedAgain saved;
};

// What a download saved again holds.
const std::string SAVED_BYTES = "guardado otra vez\n";

// The entry of the Downloads folder that holds `path` (or is it).
std::string top_entry(const std::string& path) {
    // The search starts at 10, the length of "Downloads/", so it finds the slash after the entry's
    // name: "Downloads/viaje/mapa.png" gives "Downloads/viaje", and "Downloads/manual.pdf" comes
    // back whole. The path must begin with "Downloads/".
    const auto end = path.find('/', 10);
    return end == std::string::npos ? path : path.substr(0, end);
}

DownloadsCase generate(std::uint64_t seed) {
    Rng rng(seed);
    DownloadsCase c;
    c.now = 1'700'000'000 + pick(rng, 0, 100'000'000);
    c.include_folders = chance(rng, 60);
    // Old: at least a day past the 30 days, whatever daylight saving does to them; young: a day short of them.
    const auto old_time = [&] { return c.now - pick(rng, 31 * DAY, 400 * DAY); };
    const auto young_time = [&] { return c.now - pick(rng, 0, 29 * DAY); };
    int entries = 0;
    const auto add = [&](Node::Kind kind, const std::string& path, std::int64_t seconds, std::string target = {}) {
        Node node;
        node.kind = kind;
        node.path = path;
        node.seconds = seconds;
        node.target = std::move(target);
        node.size = kind == Node::Kind::file ? static_cast<std::uintmax_t>(pick(rng, 0, 3000)) : 0;
        c.nodes.push_back(node);
        ++entries;
        return path;
    };
    add(Node::Kind::folder, "outside", old_time());
    add(Node::Kind::file, "outside/viejo.pdf", old_time());
    add(Node::Kind::file, "outside/nuevo.pdf", young_time());
    add(Node::Kind::folder, "outside/album", old_time());
    add(Node::Kind::file, "outside/album/foto.jpg", old_time());
    add(Node::Kind::folder, "Downloads", young_time());
    static const char* outside_targets[] = {"/HOME/outside/viejo.pdf", "/HOME/outside/nuevo.pdf",
                                            "/HOME/outside/album"};
    for (std::int64_t i = pick(rng, 6, 24); i > 0; --i) {
        const std::string name = "Downloads/" + std::string(chance(rng, 10) ? "." : "") + "e" + std::to_string(i);
        const int roll = static_cast<int>(pick(rng, 0, 99));
        if (roll < 30) {
            add(Node::Kind::file, name + ".zip", old_time());
        } else if (roll < 50) {
            add(Node::Kind::file, name + ".pdf", young_time());
        } else if (roll < 80) {
            // A tree of old files, with one young file somewhere in some of them.
            const bool young = chance(rng, 35);
            std::vector<std::string> folders = {add(Node::Kind::folder, name, old_time())};
            const std::int64_t files = pick(rng, 1, 40);
            const std::int64_t young_one = young ? pick(rng, 0, files - 1) : -1;
            for (std::int64_t f = 0; f < files; ++f) {
                const std::string parent = folders[static_cast<std::size_t>(pick(rng, 0, std::ssize(folders) - 1))];
                if (chance(rng, 15)) {
                    folders.push_back(add(Node::Kind::folder, parent + "/d" + std::to_string(f), old_time()));
                } else if (chance(rng, 8)) {
                    add(Node::Kind::link, parent + "/l" + std::to_string(f), old_time(),
                        outside_targets[pick(rng, 0, 2)]);
                }
                add(Node::Kind::file, parent + "/f" + std::to_string(f), f == young_one ? young_time() : old_time());
            }
        } else if (roll < 83) {
            add(Node::Kind::folder, name, young_time());  // empty: old by the rule, whatever its own time
        } else if (roll < 85) {
            // An old folder with another file system mounted in it (a tmpfs, or a folder from outside bound
            // there; only as root): what is on it stays, and so does the folder.
            add(Node::Kind::folder, name, old_time());
            add(Node::Kind::file, name + "/f", old_time());
            const bool bind = chance(rng, 50);
            add(Node::Kind::mount, name + "/m", old_time(), bind ? "/HOME/outside/album" : "");
            if (!bind) {
                add(Node::Kind::file, name + "/m/foto.jpg", old_time());
            }
        } else if (roll < 95) {
            add(Node::Kind::link, name + ".lnk", young_time(), outside_targets[pick(rng, 0, 2)]);
        } else {
            add(Node::Kind::fifo, name + ".fifo", old_time());
        }
    }
    c.fault = random_fault(rng, {{"unlink", entries}, {"open", entries / 3 + 4}}, 20);
    if (chance(rng, 25)) {
        // Instead of a fault, an old file that the clean will take, saved again as it reaches it.
        std::vector<std::string> candidates;
        for (const Node& node : c.nodes) {
            if (node.kind != Node::Kind::file || !node.path.starts_with("Downloads/")) {
                continue;
            }
            const std::string top = top_entry(node.path);
            if (!is_old_download(node.seconds, node.nanoseconds, c.now, 0) ||
                (top != node.path && !c.include_folders)) {
                continue;
            }
            const bool all_old = std::all_of(c.nodes.begin(), c.nodes.end(), [&](const Node& other) {
                return !test_support::is_within(other.path, top) ||
                       (other.kind != Node::Kind::file && other.kind != Node::Kind::mount) ||
                       is_old_download(other.seconds, other.nanoseconds, c.now, 0);
            });
            if (all_old) {
                candidates.push_back(node.path);
            }
        }
        if (!candidates.empty()) {
            c.fault = {};
            c.saved = {chance(rng, 50) ? "saved" : "renamed",
                       candidates[static_cast<std::size_t>(pick(rng, 0, std::ssize(candidates) - 1))]};
        }
    }
    return c;
}

// ---- The oracle ----

// Which top-level entries the clean must remove, and which it may remove or keep (a link to a folder, which
// the rules leave to the implementer).
struct Selection {
    std::vector<std::string> files;    // old files and links to old files: the entry itself goes
    std::vector<std::string> folders;  // real folders in which every file is old
    std::vector<std::string> free;     // links to folders, when folders take part
};

Selection select(const Snapshot& snapshot, const DownloadsCase& c) {
    Selection selection;
    for (const auto& [path, entry] : snapshot) {
        if (test_support::parent_of(path) != "Downloads") {
            continue;
        }
        if (entry.type == 'l') {
            const std::string target = entry.target.substr(entry.target.find("/outside/") + 1);
            const auto found = snapshot.find(target);
            if (found != snapshot.end() && found->second.type == 'f' &&
                is_old_download(found->second.seconds, found->second.nanoseconds, c.now, 0)) {
                selection.files.push_back(path);
            } else if (found != snapshot.end() && found->second.type == 'd' && c.include_folders) {
                selection.free.push_back(path);
            }
        } else if (entry.type == 'f' && is_old_download(entry.seconds, entry.nanoseconds, c.now, 0)) {
            selection.files.push_back(path);
        } else if (entry.type == 'd' && c.include_folders) {
            const std::string& folder = path;
            const bool all_old = std::all_of(snapshot.begin(), snapshot.end(), [&](const auto& inner) {
                return !test_support::is_within(inner.first, folder) || inner.second.type != 'f' ||
                       is_old_download(inner.second.seconds, inner.second.nanoseconds, c.now, 0);
            });
            if (all_old) {
                selection.folders.push_back(path);
            }
        }
    }
    return selection;
}

// `saved`: the download saved again during this run, if it was.
std::string check_run(const test_support::TempFolder& home, const Snapshot& before, const DownloadsCase& c,
                      const ChildResult& result, bool traced, bool must_finish, const std::string& saved) {
    Selection selection = select(before, c);
    // All three lists may vanish without harm; whether they had to is asked further down.
    std::vector<std::string> may_go = selection.files;
    may_go.insert(may_go.end(), selection.folders.begin(), selection.folders.end());
    may_go.insert(may_go.end(), selection.free.begin(), selection.free.end());
    const Snapshot after = test_support::take_snapshot(home.path());
    if (c.refused) {
        if (const auto changed = unchanged_outside(before, after, {}); !changed.empty()) {
            return "a Downloads folder that leads to its home or above it was cleaned: " + changed;
        }
        if (!result.finished) {
            return must_finish ? "a run without a fault did not finish" : std::string{};
        }
        return field(result, "ok") == "0"
                   ? std::string{}
                   : "a Downloads folder that leads to its home or above it was taken for one of its own (ok true)";
    }
    if (const auto changed = unchanged_outside(before, after, may_go); !changed.empty()) {
        return "an entry that is not old was touched: " + changed;
    }
    // A mount lies inside a folder that may go, so the check above does not look at it and its
    // contents need one of their own.
    const std::vector<std::string> mounts = mounted_paths(c.nodes);
    if (const auto changed = unchanged_within(before, after, mounts); !changed.empty()) {
        return "on another file system mounted in an old folder: " + changed;
    }
    if (!saved.empty()) {
        const auto now = after.find(saved);
        // The new file is known by its 18 bytes and by its time, the clean's `now`, which the
        // child was given for it.
        if (now == after.end() || now->second.type != 'f' || now->second.size != SAVED_BYTES.size() ||
            now->second.seconds != c.now) {
            return saved + " was saved again as the clean reached it, and the clean deleted or changed it";
        }
    }
    // The entries that hold what must stay (a mount, a download saved again) stay too; a folder among them may be
    // counted or not.
    std::vector<std::string> held;
    for (const std::string& path : mounts) {
        held.push_back(top_entry(path));
    }
    if (!saved.empty()) {
        held.push_back(top_entry(saved));
    }
    const auto is_held = [&held](const std::string& path) {
        return std::find(held.begin(), held.end(), path) != held.end();
    };
    // Must be counted before the erasing below, which takes these folders out of the list.
    const auto held_folders = std::count_if(selection.folders.begin(), selection.folders.end(), is_held);
    std::erase_if(selection.files, is_held);
    std::erase_if(selection.folders, is_held);
    if (!result.finished) {
        return must_finish ? "a run without a fault did not finish" : std::string{};
    }
    // A missing field counts as ok false too. After a fault that is an acceptable answer, since
    // the damage checks have already passed.
    if (field(result, "ok") != "1") {
        return must_finish ? "a run without a fault answered ok false" : std::string{};
    }
    for (const std::string& path : selection.files) {
        if (after.contains(path)) {
            return "ok true, but the old entry " + path + " is still there";
        }
    }
    // Counts what really went. A traced run may answer ok true with an old folder still standing;
    // an untraced one may not.
    long long removed = 0;
    for (const std::string& path : selection.folders) {
        if (!after.contains(path)) {
            ++removed;
        } else if (!traced) {
            return "ok true, but the old folder " + path + " is still there";
        }
    }
    for (const std::string& path : selection.free) {
        removed += after.contains(path) ? 0 : 1;
    }
    // A missing count becomes -1, which lies below both ranges and so fails.
    const long long deleted = std::stoll(field(result, "deleted").value_or("-1"));
    const auto selected = static_cast<long long>(selection.files.size() + selection.folders.size());
    // The folders cancel out, leaving files plus what was removed. With 2 files, 3 folders gone
    // and 1 folder link gone, removed is 4, selected is 5 and exact is 6.
    const long long exact = selected + removed - static_cast<long long>(selection.folders.size());
    // An untraced run must hit the exact count, give or take the held folders. A traced one may
    // also count folders that stayed and links that it kept: with one of those 3 folders left,
    // removed is 3 and 5 or 6 will do.
    const bool right = traced ? deleted >= static_cast<long long>(selection.files.size()) + removed &&
                                    deleted <= selected + held_folders + static_cast<long long>(selection.free.size())
                              : deleted >= exact && deleted <= exact + held_folders;
    if (!right) {
        return "ok true with " + std::to_string(deleted) + " deleted, for " + std::to_string(selected) +
               " old entries and " + std::to_string(selection.free.size()) + " links to folders";
    }
    return {};
}

std::string describe(const DownloadsCase& c) {
    return "  folders " + std::string(c.include_folders ? "included" : "left out") + ", now " + std::to_string(c.now) +
           "\n  fault: " + describe(c.fault) +
           (c.saved.path.empty() ? std::string()
                                 : "\n  " + c.saved.path + " saved again (" + c.saved.kind +
                                       ") right after the clean's first status read of it") +
           "\n  tree (HOME is the temporary home):\n" + test_support::describe(c.nodes);
}

// One object for the whole process, so the timings learnt in one case serve the next.
Pace& pace() {
    static Pace per_entry(0.00005);
    return per_entry;
}

std::string run(const DownloadsCase& c) {
    test_support::TempFolder home;
    // Declared after the home so that it is destroyed first: the mounts go before the folder that
    // contains them.
    std::vector<std::unique_ptr<test_support::TestMount>> mounts;
    test_support::make_tree(home.path(), test_support::placed(c.nodes, home.path()), mounts);
    for (int round = 0; round < 2; ++round) {
        const bool with_fault = round == 0;
        // Taken before saved-bytes is written, so that this helper file is not part of the picture
        // to compare.
        const Snapshot before = test_support::take_snapshot(home.path());
        ChildRun child;
        child.arguments = {"downloads", (home / c.downloads).string(), c.include_folders ? "1" : "0",
                           std::to_string(c.now)};
        const fs::path with = home.path() / "saved-bytes";
        const fs::path target = fs::canonical(home.path()) / c.saved.path;
        if (with_fault) {
            strike(child, c.fault, pace(), static_cast<double>(before.size()));
            if (!c.saved.path.empty()) {
                test_support::write_bytes(with, SAVED_BYTES);
                // These five follow the three above, making the eight arguments that the child
                // demands after "downloads".
                child.arguments.insert(child.arguments.end(), {"--change-at-status", c.saved.kind, target.string(),
                                                               with.string(), target.string() + ".part"});
            }
        }
        const ChildResult result = run_child(child);
        if (!result.trouble.empty()) {
            return "the child could not run: " + result.trouble;
        }
        std::error_code ignored;
        // Has to happen before check_run takes its snapshot, or the helper would show up as a
        // change outside Downloads. In rounds that wrote none, the error is of no interest.
        fs::remove(with, ignored);
        // True only if the child reported the change. If the clean never came to the file, it is
        // still an ordinary old download and must be gone after an ok.
        const bool saved = with_fault && !fields(result, "changed").empty();
        if (with_fault) {
            tally_fault(c.fault, result);
            if (!c.saved.path.empty()) {
                tally_struck(
                    std::string("a download ") +
                        (c.saved.kind == "saved" ? "saved again in place" : "replaced by a file renamed over it") +
                        " as the clean reached it",
                    saved);
            }
        }
        // A fault can cut a run short or slow it down, so only rounds without one teach the pace.
        if (result.finished && (!with_fault || c.fault.kind == Fault::Kind::none)) {
            pace().learn(result.seconds, static_cast<double>(before.size()));
        }
        const bool traced = with_fault && !child.strace.empty();
        if (const auto wrong = check_run(home, before, c, result, traced,
                                         !with_fault || c.fault.kind == Fault::Kind::none, saved ? c.saved.path : "");
            !wrong.empty()) {
            return (with_fault ? "first run: " : "second run: ") + wrong;
        }
    }
    return {};
}

}  // namespace

// The tree is described only on failure, under the message, so that the case can be read without
// running the seed again.
CaseOutcome downloads_case(std::uint64_t seed) {
    const DownloadsCase c = generate(seed);
    std::string failure = run(c);
    if (!failure.empty()) {
        failure += "\n" + describe(c);
    }
    return {failure, {}};
}

CaseOutcome downloads_fixed_case(std::size_t index) {
    DownloadsCase c;
    c.now = 1'750'000'000;
    c.include_folders = true;
    const std::int64_t old = c.now - 90 * DAY;
    const auto add = [&c](Node::Kind kind, const std::string& path, std::int64_t seconds, std::string target = {}) {
        Node node;
        node.kind = kind;
        node.path = path;
        node.seconds = seconds;
        node.target = std::move(target);
        node.size = kind == Node::Kind::file ? 700 : 0;
        c.nodes.push_back(node);
    };
    add(Node::Kind::folder, "outside", old);
    add(Node::Kind::folder, "outside/album", old);
    add(Node::Kind::file, "outside/album/foto.jpg", old);
    add(Node::Kind::folder, "Downloads", c.now);
    add(Node::Kind::file, "Downloads/factura.pdf", old);
    add(Node::Kind::file, "Downloads/manual.pdf", old);
    add(Node::Kind::folder, "Downloads/viaje", old);
    add(Node::Kind::file, "Downloads/viaje/billete.pdf", old);
    add(Node::Kind::file, "Downloads/viaje/mapa.png", old);
    switch (index) {
        case 0:
        case 1:
            c.saved = {index == 0 ? "saved" : "renamed", "Downloads/manual.pdf"};
            break;
        case 2:
            c.saved = {"saved", "Downloads/viaje/mapa.png"};
            break;
        case 5:
            // A link to a folder outside, among the old entries: it goes as itself, its folder whole.
            add(Node::Kind::link, "Downloads/album", c.now, "/HOME/outside/album");
            break;
        case 6:
        case 7:
            // The home's Downloads is a link to the home itself, or to the folder above it, which holds the
            // home and old files of its own: nothing is a download there.
            c.downloads = "casa/Downloads";
            c.refused = true;
            std::erase_if(c.nodes, [](const Node& node) { return node.path.starts_with("Downloads"); });
            add(Node::Kind::file, "viejo.pdf", old);
            add(Node::Kind::folder, "casa", old);
            add(Node::Kind::file, "casa/notas.txt", old);
            add(Node::Kind::folder, "casa/fotos", old);
            add(Node::Kind::file, "casa/fotos/playa.jpg", old);
            add(Node::Kind::link, "casa/Downloads", old, index == 6 ? "." : "..");
            break;
        case 8:
            // A tmpfs mounted on Downloads itself, holding old files: the top of a file system is no folder of
            // its own.
            if (!test_support::can_mount()) {
                return {{}, "mounting a file system needs root"};
            }
            c.refused = true;
            std::erase_if(c.nodes, [](const Node& node) { return node.path.starts_with("Downloads"); });
            add(Node::Kind::mount, "Downloads", c.now);
            add(Node::Kind::file, "Downloads/factura.pdf", old);
            add(Node::Kind::folder, "Downloads/viaje", old);
            add(Node::Kind::file, "Downloads/viaje/billete.pdf", old);
            break;
        case 9:
            // Dates beyond the clock's 1677 to 2262: one in 2300 lies in the future and stays, with the folder
            // that holds another; one in 1650 (or as early as the file system keeps) is old and goes.
            add(Node::Kind::file, "Downloads/futuro.iso", 10'413'792'000);
            add(Node::Kind::file, "Downloads/viaje/futuro.png", 10'413'792'000);
            add(Node::Kind::file, "Downloads/antiguo.iso", -10'098'720'000);
            break;
        case 3:
        case 4:
            if (!test_support::can_mount()) {
                return {{}, "mounting a file system needs root"};
            }
            add(Node::Kind::mount, "Downloads/viaje/m", old, index == 3 ? "" : "/HOME/outside/album");
            if (index == 3) {
                add(Node::Kind::file, "Downloads/viaje/m/foto.jpg", old);
            }
            break;
        default:
            return {};
    }
    std::string failure = run(c);
    if (!failure.empty()) {
        failure += "\n" + describe(c);
    }
    return {failure, {}};
}

}  // namespace tarvelo::fault_tests
