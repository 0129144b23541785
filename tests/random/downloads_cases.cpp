// SPDX-License-Identifier: GPL-3.0-or-later
#include "random/case_kinds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <type_traits>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/controllers/downloads_controller_p.h"
#include "support/downloads_age.h"
#include "support/random_tree.h"
#include "support/temp_folder.h"
#include "support/test_mount.h"
#include "support/tree_snapshot.h"
#include "support/unprivileged.h"

namespace tarvelo::random_tests {

using namespace test_support;  // the generated trees and their snapshots
namespace {

namespace dc = downloads_controller;
using std::chrono::system_clock;

// Times are handled as nanosecond counts in Wide. The farthest entry of far_seconds below,
// 253402300800 seconds, comes to about 2.5e20 once multiplied by this, which no 64-bit integer
// holds.
constexpr Wide billion = 1'000'000'000;
constexpr Wide hour = 3600 * billion;
constexpr Wide day = 24 * hour;

struct DownloadsCase {
    std::vector<Node> nodes;
    bool include_folders = false;
    bool unprivileged = false;   // run by a user whom permissions stop (root's child dropped to nobody)
    bool home_on_tmpfs = false;  // the whole home on a fresh tmpfs, whose sparse files may be as large as can be
    // The moment the injected clock returns, split into whole seconds and nanoseconds. File ages
    // are measured against it and not against the machine's clock.
    std::int64_t now_seconds = 0;
    long now_nanoseconds = 0;
};

// ---- The oracle: plain rules over a snapshot of the home ----

// Where a link leads inside the home, following links on the way; nothing when it leads nowhere or outside.
std::optional<std::string> resolve(const Snapshot& snapshot, const std::filesystem::path& home, std::string path) {
    // The cap ends a ring of links: a link to itself uses up its 40 hops and counts as leading
    // nowhere. The path is looked up whole, so a hop follows a link only where it is the last
    // component.
    for (int hops = 0; hops < 40; ++hops) {
        const auto found = snapshot.find(path);
        if (found == snapshot.end()) {
            return std::nullopt;
        }
        if (found->second.type != 'l') {
            return path;
        }
        std::filesystem::path target(found->second.target);
        if (target.is_absolute()) {
            // A target outside the home comes out with a leading "..", which matches no entry of
            // the snapshot, so the next lookup returns nothing.
            target = target.lexically_relative(home);
        } else {
            // A relative target starts from the folder that holds the link: "../outside/far/first"
            // in Downloads/to-first becomes outside/far/first.
            target = (std::filesystem::path(parent_of(path)) / target).lexically_normal();
        }
        path = target.string();
        // Normalising a target such as "album/.." leaves a slash at the end, while the snapshot's
        // folders are looked up without one.
        while (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
        // The home itself is written as the empty path, the same value that ends the climb through
        // parent folders in judge.
        if (path == ".") {
            path.clear();
        }
    }
    return std::nullopt;
}

// The folder rule with the size: the bytes of the tree's files when all of them are old, else nothing.
std::optional<std::uintmax_t> old_tree_size(const Snapshot& snapshot, const std::string& top, const DownloadsCase& c) {
    // A tree without files keeps this zero and still counts as old, because the times of the
    // folders themselves are not looked at.
    std::uintmax_t total = 0;
    for (const auto& [path, entry] : snapshot) {
        // Every folder that the walk enters must let it list and open what it holds.
        const bool entered = entry.type == 'd' && is_within(path, top) &&
                             (path == top || reached(snapshot, top, path)) && entry.device == snapshot.at(top).device;
        // 0500 is the owner's right to list and to pass. One entered folder lacking either makes
        // the whole tree unselectable, however old its files are.
        if (c.unprivileged && entered && (entry.mode & 0500) != 0500) {
            return std::nullopt;
        }
        // Links, fifos and folders inside the tree neither add bytes nor keep it from being old.
        if (path == top || !is_within(path, top) || entry.type != 'f' || !reached(snapshot, top, path)) {
            continue;
        }
        // One file that is not old is enough to keep the whole folder.
        if (!is_old_download(entry.seconds, entry.nanoseconds, c.now_seconds, c.now_nanoseconds)) {
            return std::nullopt;
        }
        // Generated sizes go up to 2^63 - 1. Two of those make 2^64 - 2, which still fits in 64
        // bits, and a third would wrap round to a small total with plain addition.
        total = add_saturated(total, entry.size);
    }
    return total;
}

struct Selected {
    // The entry's own path in Downloads, not the place a link leads to, so erasing it takes the
    // link and leaves its target.
    std::string path;
    bool removes_tree = false;  // a real folder, removed with what it holds
    std::uintmax_t size = 0;
};

// The top-level entry `name` judged on `snapshot`; nothing when it is not selected.
std::optional<Selected> judge(const Snapshot& snapshot, const std::filesystem::path& home, const std::string& name,
                              const DownloadsCase& c) {
    const std::string path = "Downloads/" + name;
    const auto target = resolve(snapshot, home, path);
    // Broken links, rings of links and links that leave the home are not selected.
    if (!target) {
        return std::nullopt;
    }
    // Climbs from the folder holding the resolved target up to the home, since reading a file
    // needs the right to pass through each folder above it. For other users than the unprivileged
    // one the loop does not run.
    for (std::string folder = parent_of(*target); c.unprivileged && !folder.empty(); folder = parent_of(folder)) {
        if ((snapshot.at(folder).mode & 0100) == 0) {
            return std::nullopt;  // a folder on the way may not be passed: the entry cannot be read
        }
    }
    const SeenEntry& entry = snapshot.at(*target);
    // Resolving returns the same path for anything that is not a link, so a different path shows
    // that at least one link was followed.
    const bool is_link = *target != path;
    // A link to a file is judged by the age and size of the file. Downloads/to-first, leading to a
    // 10-byte old file, gives its own path, no tree removal and size 10.
    if (entry.type == 'f') {
        if (!is_old_download(entry.seconds, entry.nanoseconds, c.now_seconds, c.now_nanoseconds)) {
            return std::nullopt;
        }
        return Selected{path, false, entry.size};
    }
    // Fifos end here, as do folders and links to folders when folders are not included.
    if (entry.type != 'd' || !c.include_folders) {
        return std::nullopt;
    }
    if (!is_link && entry.device != snapshot.at("Downloads").device) {
        return std::nullopt;  // another file system: like a link, never walked nor emptied
    }
    const auto size = old_tree_size(snapshot, *target, c);
    if (!size) {
        return std::nullopt;
    }
    // A link to an old folder counts with the size of the folder's files, but its removal takes
    // the link alone.
    return Selected{path, !is_link, *size};
}

// What a removal of the selected folder leaves: entries of another file system with what they hold, and
// every folder above something kept.
void remove_tree(Snapshot& snapshot, const std::string& top, bool unprivileged) {
    // Compared with each folder below to find where another file system begins.
    const std::uint64_t device = snapshot.at(top).device;
    std::vector<std::string> kept;
    // Everything kept is gathered before anything is erased, because the checks look up parent
    // folders in the same snapshot and need them still there.
    for (const auto& [path, entry] : snapshot) {
        if (path != top && is_within(path, top) && !reached(snapshot, top, path)) {
            kept.push_back(path);
        } else if (path != top && is_within(path, top) && entry.type == 'd' && entry.device != device) {
            kept.push_back(path);
        } else if (path != top && is_within(path, top) && unprivileged &&
                   (snapshot.at(parent_of(path)).mode & 0200) == 0) {
            kept.push_back(path);  // its folder may not be written: it cannot be unlinked
        }
    }
    for (auto it = snapshot.begin(); it != snapshot.end();) {
        // An entry stays when it lies outside the tree, is kept itself, or is a folder above
        // something kept. With Downloads/e1/e2/f kept, e1 and e1/e2 stay while a sibling
        // Downloads/e1/g goes.
        bool keep = !is_within(it->first, top);
        for (const std::string& k : kept) {
            keep = keep || is_within(k, it->first);
        }
        // Erasing invalidates the iterator, so the loop moves on with the one that erase returns.
        it = keep ? std::next(it) : snapshot.erase(it);
    }
}

// Names are returned in the order readdir gives them and not sorted, because run replays the clean
// in this order and the order can change the result.
std::vector<std::string> listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as a folder with nothing in it.
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

double megabytes(std::uintmax_t bytes) {
    // Hundredths of a megabyte, the exact half to the even one.
    const WideUnsigned scaled = static_cast<WideUnsigned>(bytes) * 100;
    constexpr WideUnsigned megabyte = 1 << 20;
    WideUnsigned hundredths = scaled / megabyte;
    const WideUnsigned rest = scaled % megabyte;
    // Integer arithmetic makes the half exact. 131072 bytes are 12.5 hundredths and stay at 12,
    // giving 0.12, while 393216 bytes are 37.5 and go up to 38, giving 0.38.
    if (rest * 2 > megabyte || (rest * 2 == megabyte && hundredths % 2 == 1)) {
        ++hundredths;
    }
    return static_cast<double>(hundredths) / 100.0;
}

// ---- The case ----

system_clock::time_point time_of(std::int64_t seconds, long nanoseconds) {
    // The sum is a nanosecond count, which in 64 bits spans roughly the years 1677 to 2262. The
    // case's "now" fits in that, unlike some of the file times, which therefore do not pass
    // through here.
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

// Creates new files from a second thread while the clean runs. The folders and the generator are
// set before the thread starts and the written list is read after it is joined, so only the two
// values used by both threads meanwhile are atomic. At least one folder is needed, as run picks
// among them without a check.
struct Writer {
    std::vector<std::filesystem::path> folders;
    std::vector<std::filesystem::path> written;
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};  // files written so far, so that the clean starts only once writing has
    Rng rng;

    void run() {
        // The bound of 400 ends the thread even if a long clean delays the stop.
        for (int n = 0; !stop.load() && n < 400; ++n) {
            const auto& folder = folders[static_cast<std::size_t>(pick(rng, 0, std::ssize(folders) - 1))];
            const auto path = folder / ("fresh-" + std::to_string(n));
            // O_EXCL makes the call fail when the name exists, so existing content is not
            // overwritten. It also fails when the clean has already removed the folder or the
            // folder may not be written, and the loop then goes on to another.
            const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (file >= 0) {
                const bool whole = write(file, "fresh", 5) == 5;
                close(file);
                // Only files written completely are recorded, as run later demands that each
                // recorded one still exists.
                if (whole) {
                    written.push_back(path);
                    ++started;
                }
            }
            std::this_thread::yield();
        }
        ++started;  // also when nothing could be written, so that the clean never waits for ever
    }
};

// The record of `work`, done in a child dropped to the unprivileged user when `drop`; a record with `ok`
// false when the child could not run.
template <class Work>
auto as_user(bool drop, const Work& work) -> decltype(work()) {
    using Record = decltype(work());
    // The record crosses the pipe as raw bytes, so it may not hold pointers to memory of the
    // child, as a string would.
    static_assert(std::is_trivially_copyable_v<Record>);
    if (!drop) {
        return work();
    }
    int ends[2];
    if (pipe(ends) != 0) {
        return Record{};
    }
    // The child has its own copy of memory, so assigning to a variable here would not reach the
    // parent. The pipe carries the result back.
    test_support::run_unprivileged([&] {
        const Record record = work();
        return write(ends[1], &record, sizeof record) == static_cast<ssize_t>(sizeof record) ? 0 : 1;
    });
    // The parent's copy of the writing end must be closed before the read. While it is open, a
    // child that wrote nothing would leave the read waiting instead of giving it an end of file.
    close(ends[1]);
    Record record{};
    // A short or empty read means the child did not finish, and a partly filled record is replaced
    // by a blank one.
    if (read(ends[0], &record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
        record = Record{};
    }
    close(ends[0]);
    return record;
}

// Returns an empty string when the case passes and a description of the first mismatch otherwise.
// It builds the tree, works out the expected results from a snapshot, checks the status and that
// it changed nothing, and only then cleans. Each call uses a new home, so check can run variants
// of a case again and again.
std::string run(const DownloadsCase& input, bool with_writer) {
    test_support::TempFolder home;
    DownloadsCase c = input;
    c.nodes = placed(input.nodes, home.path());
    // Declared after the home so that on an early exit the mounts are released first. The folder
    // could not be removed while something is mounted in it.
    std::vector<std::unique_ptr<test_support::TestMount>> mounts;
    if (c.home_on_tmpfs && test_support::can_mount()) {
        // The mount must come before the folders are created, because mounting over them would
        // hide them.
        mounts.push_back(std::make_unique<test_support::TestMount>(home.path()));
    }
    std::filesystem::create_directory(home / "Downloads");
    std::filesystem::create_directory(home / "outside");
    make_tree(home.path(), c.nodes, mounts);
    // When the user cannot be switched, the calls run as the current user, while the expectations
    // still apply the permission rules through the case's own flag.
    const bool drop = c.unprivileged && test_support::can_switch_user();
    if (drop) {
        // The owner bits are what the expectations test, so the user must own the tree. The
        // iterator below does not visit the home itself, which is why it is handed over
        // separately.
        test_support::give_to_unprivileged(home.path());
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(home.path(), error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            test_support::give_to_unprivileged(it->path());
        }
    }
    const std::filesystem::path downloads = home / "Downloads";
    const auto now = time_of(c.now_seconds, c.now_nanoseconds);
    // The clock stands still, so the status, the clean and the expectations share one age limit
    // down to the nanosecond.
    const dc::Clock clock = [now] { return now; };
    const std::string flag = std::string(c.include_folders ? " (folders included" : " (files only") +
                             (c.unprivileged ? ", as an unprivileged user)" : ")");

    const Snapshot before = take_snapshot(home.path());
    const auto names = listing(downloads);
    std::int64_t count = 0;
    std::uintmax_t bytes = 0;
    // What stays whatever a writer does meanwhile: a new file can only keep more, so at most what is
    // selected now can go.
    Snapshot stays = before;
    for (const std::string& name : names) {
        // The status removes nothing, so each entry is judged on the untouched snapshot. An old
        // 10-byte file and a link to it, both in Downloads, count as 2 entries and 20 bytes.
        if (const auto selected = judge(before, home.path(), name, c)) {
            ++count;
            bytes = add_saturated(bytes, selected->size);
            if (selected->removes_tree) {
                remove_tree(stays, selected->path, c.unprivileged);
            } else {
                stays.erase(selected->path);
            }
        }
    }
    // The clean in the listing's order, each entry judged on what the earlier removals left.
    Snapshot expected = before;
    std::int64_t deleted = 0;
    for (const std::string& name : names) {
        // Order matters here. With an old folder album and a link to-b leading to album/b,
        // removing album first breaks the link, and only one entry is deleted. With the link
        // first, both go.
        if (const auto selected = judge(expected, home.path(), name, c)) {
            ++deleted;
            if (selected->removes_tree) {
                remove_tree(expected, selected->path, c.unprivileged);
            } else {
                expected.erase(selected->path);
            }
        }
    }

    std::string failure;
    const auto status = as_user(drop, [&] { return dc::get_downloads_status(downloads, c.include_folders, clock); });
    // The sizes are compared as doubles without tolerance, so the status must round to hundredths
    // exactly as megabytes does.
    if (!status.ok || status.count != count || status.size_mb != megabytes(bytes)) {
        failure = "status" + flag + ": ok " + std::to_string(status.ok) + ", count " +
                  std::to_string(status.count.value_or(-1)) + ", size_mb " +
                  std::to_string(status.size_mb.value_or(-1)) + "; expected count " + std::to_string(count) +
                  ", size_mb " + std::to_string(megabytes(bytes));
    } else if (const auto changed = first_difference(before, take_snapshot(home.path())); !changed.empty()) {
        failure = "status" + flag + " changed the disk: " + changed;
    } else {
        Writer writer;
        // Folders at any depth are offered to the writer, Downloads included. Links to folders
        // have another type and are left out.
        for (const auto& [path, entry] : before) {
            if (entry.type == 'd' && is_within(path, "Downloads")) {
                writer.folders.push_back(home / path);
            }
        }
        // Seeding from the case repeats the choice of folders for a given seed, though the
        // interleaving with the clean still varies.
        writer.rng.seed(static_cast<std::uint64_t>(c.now_nanoseconds));
        std::thread thread;
        if (with_writer) {
            thread = std::thread([&writer] { writer.run(); });
            while (writer.started.load() == 0) {
                std::this_thread::yield();
            }
        }
        const auto clean = as_user(drop, [&] { return dc::clean_downloads(downloads, c.include_folders, clock); });
        if (with_writer) {
            // Stopping and joining come before the snapshot, so that the written list is complete
            // and no file appears while the tree is being read.
            writer.stop = true;
            thread.join();
        }
        const Snapshot after = take_snapshot(home.path());
        if (!clean.ok) {
            failure = "clean" + flag + " failed";
        } else if (!with_writer && clean.deleted != deleted) {
            failure = "clean" + flag + " deleted " + std::to_string(clean.deleted.value_or(-1)) + ", expected " +
                      std::to_string(deleted);
        } else if (with_writer) {
            for (const auto& path : writer.written) {
                if (!std::filesystem::exists(path)) {
                    failure = "a file written during the clean" + flag + " was deleted: " + path.string();
                    break;
                }
            }
            // Entries expected to stay must keep their type and, unless they are folders, their
            // content. Folders are exempt from the content check because the writer may have added
            // to them. Extra entries in the new snapshot are accepted.
            for (const auto& [path, entry] : stays) {
                const auto found = after.find(path);
                if (failure.empty() && (found == after.end() || found->second.type != entry.type ||
                                        (entry.type != 'd' && found->second.hash != entry.hash))) {
                    failure = "clean" + flag + " under change removed or changed '" + path + "'";
                }
            }
        } else if (const auto wrong = first_difference(expected, after); !wrong.empty()) {
            failure = "clean" + flag + ": " + wrong;
        }
    }
    // Unmounts before the home goes out of scope and its folder is removed.
    mounts.clear();
    return failure;
}

// A time near the 30-day limit, or anywhere, or far outside what clocks hold.
Wide file_time(Rng& rng, Wide now) {
    // The limit is 30 times 24 hours and not 30 calendar days. The two differ by an hour across a
    // clock change, which is why times an hour off are generated too.
    const Wide limit = now - 30 * day;
    // Nanoseconds from the limit: steps around one microsecond, one second, and one hour with a
    // second on either side.
    static constexpr std::int64_t near_offsets[] = {0,
                                                    1,
                                                    999,
                                                    1000,
                                                    1001,
                                                    1'000'000'000,
                                                    3'599'000'000'000,
                                                    3'600'000'000'000,
                                                    3'601'000'000'000,
                                                    7'200'000'000'000};
    // A signed 64-bit nanosecond count ends at about 9223372036.85 seconds, so 9223372036 still
    // fits and 9223372037 does not. The first four values test both sides of that edge.
    static constexpr std::int64_t far_seconds[] = {-9'223'372'037LL,
                                                   -9'223'372'036LL,
                                                   9'223'372'036LL,
                                                   9'223'372'037LL,
                                                   -11'676'096'000LL,
                                                   -2'208'988'800LL,
                                                   -2'147'483'649LL,
                                                   0,
                                                   -1,
                                                   10'413'792'000LL,
                                                   16'725'225'600LL,
                                                   253'402'300'800LL,
                                                   -62'135'596'800LL};
    const int roll = static_cast<int>(pick(rng, 0, 99));
    if (roll < 35) {
        const Wide offset = near_offsets[pick(rng, 0, std::ssize(near_offsets) - 1)];
        // With an offset of 999, a minus sign and an added hour, the file lies 999 nanoseconds
        // short of one hour after the limit.
        return limit + (chance(rng, 50) ? offset : -offset) + (chance(rng, 30) ? hour : 0) * (chance(rng, 50) ? 1 : -1);
    }
    if (roll < 65) {
        // Within three days of the limit, in steps of whole microseconds.
        return limit + pick(rng, -3 * 86'400'000'000LL, 3 * 86'400'000'000LL) * 1000;
    }
    if (roll < 90) {
        // Reaches from 60 days before now to two days after it, so some files lie in the future.
        return now + pick(rng, -60 * 86'400LL, 2 * 86'400LL) * billion + pick(rng, 0, 999'999'999);
    }
    // Half of these times fall on the exact second, where an edge of the range is hit precisely.
    return static_cast<Wide>(far_seconds[pick(rng, 0, std::ssize(far_seconds) - 1)]) * billion +
           pick(rng, 0, 1) * pick(rng, 0, 999'999'999);
}

// "Now" in Madrid time: 30 days after either change of 2026 (the limit then falls in the missing or the
// repeated hour), on a change day itself, or an ordinary day; jittered by up to two hours.
Wide case_now(Rng& rng, bool before_today) {
    using namespace std::chrono;
    // These are UTC times. 28 April 00:30 is 02:30 in Madrid, and 30 days earlier is 29 March,
    // when the local clock skips from 02:00 to 03:00.
    const sys_seconds bases[] = {
        sys_days{year{2026} / April / 28} + hours{0} + minutes{30},
        sys_days{year{2026} / November / 24} + hours{1} + minutes{30},
        sys_days{year{2026} / October / 25} + hours{0} + minutes{30},
        sys_days{year{2026} / July / 1} + hours{12},
        sys_days{year{2027} / March / 28} + hours{1} + minutes{30},
        sys_days{year{2027} / April / 27} + hours{0} + minutes{30},
    };
    // Files made by the writer carry the machine's real time, and a "now" too far ahead of that
    // would make them look old. Cases with a writer therefore use only the first four bases, those
    // of 2026.
    const std::int64_t last = before_today ? 3 : std::ssize(bases) - 1;
    const Wide base = static_cast<Wide>(bases[pick(rng, 0, last)].time_since_epoch().count()) * billion;
    return base + pick(rng, -7'200'000'000LL, 7'200'000'000LL) * 1000 + pick(rng, 0, 999);
}

DownloadsCase generate(std::uint64_t seed, bool before_today, bool unprivileged) {
    // All choices come from this generator, so a seed gives the same case again on a machine with
    // the same ability to mount. Where mounting is impossible, the draw for the tmpfs is skipped
    // and later draws shift.
    Rng rng(seed);
    DownloadsCase c;
    c.unprivileged = unprivileged;
    c.include_folders = chance(rng, 60);
    const Wide now = case_now(rng, before_today);
    // Serves only to split "now" into seconds and nanoseconds in the same way as the file times.
    Node clock;
    set_time(clock, now);
    c.now_seconds = clock.seconds;
    c.now_nanoseconds = clock.nanoseconds;

    // The possible parents of new entries. Each folder joins the list when its node is added, so a
    // parent comes before its children in the node list.
    std::vector<std::string> folders = {"Downloads"};
    std::vector<std::string> tmpfs_tops;
    if (test_support::can_mount() && chance(rng, 20)) {
        // The home on a tmpfs: Downloads itself is then no volume's top, which would never be cleaned.
        c.home_on_tmpfs = true;
        tmpfs_tops.emplace_back("Downloads");
    }
    // The top itself does not count, only what lies below it. Huge sizes are kept to these places.
    const auto on_tmpfs = [&tmpfs_tops](const std::string& path) {
        return std::any_of(tmpfs_tops.begin(), tmpfs_tops.end(),
                           [&path](const std::string& top) { return path != top && is_within(path, top); });
    };
    std::vector<std::string> targets;
    const auto add = [&](Node::Kind kind, const std::string& parent, const std::string& name) {
        Node node;
        node.kind = kind;
        node.path = parent + "/" + name;
        set_time(node, file_time(rng, now));
        if (kind == Node::Kind::file) {
            node.size = static_cast<std::uintmax_t>(chance(rng, 20) ? 0 : pick(rng, 1, 3000));
            if (on_tmpfs(node.path) && chance(rng, 30)) {
                // Sizes whose sum passes what a byte count holds.
                node.size = chance(rng, 50) ? std::uintmax_t{1} << 62
                                            : static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max());
            }
        }
        c.nodes.push_back(node);
        return node.path;
    };
    // Outside the downloads: what links may lead to, and what must never change.
    targets.push_back(add(Node::Kind::file, "outside", "note.txt"));
    const std::string outside_folder = add(Node::Kind::folder, "outside", "album");
    targets.push_back(outside_folder);
    targets.push_back(add(Node::Kind::file, outside_folder, "photo.jpg"));
    bool mounted = false;
    // Zero is possible and leaves Downloads empty.
    const auto entries = pick(rng, 0, 24);
    for (std::int64_t i = 0; i < entries; ++i) {
        const std::string parent = folders[static_cast<std::size_t>(pick(rng, 0, std::ssize(folders) - 1))];
        // The running number keeps names unique, so no two nodes claim the same path.
        std::string name = "e";
        name += std::to_string(i);
        name += chance(rng, 10) ? ".part" : "";
        const int roll = static_cast<int>(pick(rng, 0, 99));
        // Out of 100 draws about 50 give a file, 26 a folder, 16 a link, 5 a fifo and 3 a mount.
        // After the first mount, a further draw of one adds nothing.
        if (roll < 50) {
            targets.push_back(add(Node::Kind::file, parent, name));
        } else if (roll < 76) {
            folders.push_back(add(Node::Kind::folder, parent, name));
            if (unprivileged && chance(rng, 30)) {
                // Unlistable, unreadable, read-only, or only passable.
                static constexpr int modes[] = {0, 0300, 0500, 0100, 0700};
                // The folder just added is still the last node here. Any node pushed before this
                // line would receive the mode instead.
                c.nodes.back().mode = modes[pick(rng, 0, std::ssize(modes) - 1)];
            }
            targets.push_back(folders.back());
        } else if (roll < 92) {
            Node link;
            link.kind = Node::Kind::link;
            link.path = parent + "/" + name;
            set_time(link, file_time(rng, now));
            // Links are not added to the targets themselves, so a generated link leads straight to
            // a file, a folder or the missing path, not to another link.
            const std::string target = chance(rng, 15)
                                           ? "outside/missing"
                                           : targets[static_cast<std::size_t>(pick(rng, 0, std::ssize(targets) - 1))];
            if (chance(rng, 50)) {
                link.target = "/HOME/" + target;  // made absolute below, once the home is known
            } else {
                // Seen from Downloads/e3, outside/note.txt becomes ../../outside/note.txt.
                link.target = std::filesystem::path(target).lexically_relative(parent).string();
            }
            c.nodes.push_back(link);
        } else if (roll < 97) {
            add(Node::Kind::fifo, parent, name);
        } else if (!mounted) {
            mounted = true;
            folders.push_back(add(Node::Kind::mount, parent, name));
            if (test_support::can_mount()) {
                tmpfs_tops.push_back(folders.back());
            }
        }
    }
    return c;
}

std::string check(std::uint64_t seed, bool with_writer, bool unprivileged = false) {
    // The writer flag also limits the choice of "now", for the reason given in case_now.
    const DownloadsCase c = generate(seed, with_writer, unprivileged);
    std::string failure = run(c, with_writer);
    if (failure.empty()) {
        return failure;
    }
    DownloadsCase small = c;
    // Cases with a writer are not shrunk: their failure depends on thread timing, so a passing
    // rerun would not show that the removed nodes were irrelevant.
    if (!with_writer) {
        // Only the nodes vary. The clock and the options stay as generated, and a smaller tree
        // counts when it fails in any way, not necessarily with the same message.
        small.nodes = shrink(c.nodes, [&](const std::vector<Node>& nodes) {
            DownloadsCase candidate = c;
            candidate.nodes = nodes;
            return !run(candidate, false).empty();
        });
        // Run once more so that the message describes the small tree printed below and not the
        // original one.
        if (const std::string again = run(small, false); !again.empty()) {
            failure = again;
        } else {
            failure += " (the smallest case did not fail again)";
        }
    }
    return failure + "\n  now " + std::to_string(c.now_seconds) + "." + std::to_string(c.now_nanoseconds) +
           " (TZ Europe/Madrid), tree (HOME is the temporary home" + (c.home_on_tmpfs ? ", on a tmpfs" : "") + "):\n" +
           describe(small.nodes);
}

}  // namespace

std::string downloads_case(std::uint64_t seed) {
    return check(seed, false);
}

std::string downloads_regression_case(std::uint64_t index) {
    using namespace std::chrono;
    DownloadsCase c;
    c.include_folders = true;
    c.now_seconds = (sys_days{year{2026} / July / 1} + hours{12}).time_since_epoch().count();
    // Files get 10 bytes and everything else none. Nanoseconds keep the default of Node.
    const auto node = [](Node::Kind kind, std::string path, std::int64_t seconds, std::string target = {}) {
        Node made;
        made.kind = kind;
        made.path = std::move(path);
        made.seconds = seconds;
        made.size = kind == Node::Kind::file ? 10 : 0;
        made.target = std::move(target);
        return made;
    };
    // Forty days, well past the 30-day limit.
    const std::int64_t old = c.now_seconds - 40 * 86'400;
    switch (index) {
        case 0:
            // Files in the clock's first and last whole seconds (1677, 2262) and just inside them, reached
            // directly and through links: the first ones are old, the last ones in the future.
            c.nodes = {node(Node::Kind::file, "Downloads/first", -9'223'372'036),
                       node(Node::Kind::file, "Downloads/after-first", -9'223'372'035),
                       node(Node::Kind::file, "Downloads/before-last", 9'223'372'035),
                       node(Node::Kind::file, "Downloads/last", 9'223'372'036),
                       node(Node::Kind::folder, "outside/far", old),
                       node(Node::Kind::file, "outside/far/first", -9'223'372'036),
                       node(Node::Kind::link, "Downloads/to-first", old, "../outside/far/first")};
            // Three entries are expected to be selected: first, after-first and to-first. Their 30
            // bytes round to a size of 0.
            return run(c, false);
        case 1:
            // With a writer: a top-level link to an old file inside an old folder goes when a new file keeps
            // the folder; the folder's files then stay.
            c.nodes = {node(Node::Kind::folder, "Downloads/album", old),
                       node(Node::Kind::file, "Downloads/album/a", old),
                       node(Node::Kind::file, "Downloads/album/b", old),
                       node(Node::Kind::link, "Downloads/to-b", old, "album/b")};
            return run(c, true);
        // An index without a case returns the empty string, which reads as a pass.
        default:
            return {};
    }
}

std::string downloads_unprivileged_case(std::uint64_t seed) {
    return check(seed, false, true);
}

std::string downloads_under_change_case(std::uint64_t seed) {
    // The failure text of these cases lists the full tree, and running the seed again may pass,
    // since the threads can interleave differently.
    return check(seed, true);
}

}  // namespace tarvelo::random_tests
