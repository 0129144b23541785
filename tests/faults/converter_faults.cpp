// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/fault_kinds.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>  // renameat2
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "faults/child_process.h"
#include "faults/converter_case.h"
#include "faults/converter_oracle.h"
#include "faults/fault_plan.h"
#include "faults/flat_pictures.h"
#include "support/image_fixtures.h"
#include "support/loop_volume.h"
#include "support/temp_folder.h"
#include "support/tree_snapshot.h"

#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, unsigned)
#endif

namespace tarvelo::fault_tests {
namespace {

namespace fs = std::filesystem;
using namespace converter;  // NOLINT(google-build-using-namespace): the case and its oracle are this file's own

// ---- The case from its seed ----

// The group of its extension: a run converts the groups in the order of SUPPORTED, each in the walk's order.
std::ptrdiff_t group_of(const std::string& path) {
    return std::find(std::begin(SUPPORTED), std::end(SUPPORTED), lower(fs::path(path).extension().string())) -
           std::begin(SUPPORTED);
}

// A source below a subfolder and one outside that folder of a group converted before it: the folder is swapped for
// a link as the earlier one is opened, and `decoy` waits under the later one's name where the link leads. False
// when the sources hold no such pair.
bool pick_folder_link(ConverterCase& c, Rng& rng, const FlatPicture& decoy) {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // the later source, the earlier one
    for (std::size_t later = 0; later < c.sources.size(); ++later) {
        const std::string folder = fs::path(c.sources[later].path).parent_path().string();
        for (std::size_t earlier = 0; earlier < c.sources.size() && folder != INPUT; ++earlier) {
            if (group_of(c.sources[earlier].path) < group_of(c.sources[later].path) &&
                !test_support::is_within(c.sources[earlier].path, folder)) {
                pairs.emplace_back(later, earlier);
            }
        }
    }
    if (pairs.empty()) {
        return false;
    }
    const auto [later, earlier] = pairs[static_cast<std::size_t>(pick(rng, 0, std::ssize(pairs) - 1))];
    const std::string& path = c.sources[later].path;
    SourceChange& change = c.change;
    change.kind = SourceChange::Kind::folder_link;
    change.when = SourceChange::When::at_open;
    change.source = later;
    change.opened = earlier;
    change.folder = fs::path(path).parent_path().string();
    // Sometimes the folder above it, with another below it.
    if (const std::string above = fs::path(change.folder).parent_path().string();
        above != INPUT && !test_support::is_within(c.sources[earlier].path, above) && chance(rng, 50)) {
        change.folder = above;
    }
    change.picture = decoy;
    change.bytes = picture_file(decoy, fs::path(path).extension().string());
    return true;
}

ConverterCase generate(std::uint64_t seed, Place place) {
    Rng rng(seed);
    ConverterCase c;
    c.place = place;
    c.quality = static_cast<int>(pick(rng, 50, 95));
    std::vector<test_support::Rgba> colours = distinct_colours();
    std::shuffle(colours.begin(), colours.end(), rng);
    std::size_t next_colour = 0;
    const auto new_picture = [&] {
        return FlatPicture{colours[next_colour++ % colours.size()], static_cast<int>(pick(rng, 120, 400)),
                           static_cast<int>(pick(rng, 120, 400)), rng()};
    };
    static const char* folders[] = {"photos", "photos/2023", "photos/2024/verano"};
    static const char* stems[] = {"foto",  "Foto",     "IMG_0001", "img_0001", "a.b",     "playa",
                                  "viaje", "viaje_03", "retrato",  "DSC_2040", "paisaje", "gato"};
    static const char* extensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".tiff", ".gif", ".PNG", ".JPG"};
    // Names that make one WebP file in some cases; in the others every name its own.
    const bool shared_names = chance(rng, 35);
    for (std::int64_t n = pick(rng, 4, 12); n > 0; --n) {
        Source source;
        const std::string extension = extensions[pick(rng, 0, 7)];
        const std::string stem = stems[pick(rng, 0, std::ssize(stems) - 1)];
        source.path = std::string(folders[pick(rng, 0, 2)]) + "/" + stem +
                      (shared_names ? "" : "_" + std::to_string(c.sources.size())) + extension;
        const bool taken = std::any_of(c.sources.begin(), c.sources.end(), [&](const Source& other) {
            return place == Place::exfat ? strcasecmp(other.path.c_str(), source.path.c_str()) == 0
                                         : other.path == source.path;
        });
        if (!taken) {
            source.picture = new_picture();
            source.bytes = picture_file(source.picture, extension);
            if (chance(rng, 15)) {
                source.bytes = with_part_that_stays(source.picture, extension);
                source.must_stay = true;
            } else if (chance(rng, 15)) {
                if (std::optional<std::string> bytes = with_part_that_travels(source.picture, extension)) {
                    source.bytes = std::move(*bytes);
                    source.travels =
                        strcasecmp(extension.c_str(), ".png") == 0 ? Travels::gamma : Travels::extended_xmp;
                }
            }
            // Half the sources private, with old times and notes, where the volume keeps them (exFAT does not).
            // Drawn from the picture's own grain, so that the rest of the case is what its seed always made.
            if (place != Place::exfat && source.picture.grain % 2 == 0) {
                source.marks = private_marks(source.picture.grain / 2);
            }
            c.sources.push_back(std::move(source));
        }
    }
    static const char* outputs[] = {"photos/webp", "webp", "photos"};
    if (const auto out = pick(rng, 0, 4); out < 3) {
        c.output_dir = outputs[out];
    }
    if (place == Place::full_disk) {
        c.room = static_cast<std::uintmax_t>(pick(rng, 0, 256 << 10));
        return c;
    }
    if (place == Place::failing_disk) {
        c.outputs_before_failure = static_cast<int>(pick(rng, 0, std::ssize(c.sources) - 1));
        return c;
    }
    if (place == Place::power_cut) {
        // The power goes once the run has ended; half the time the WebP files are on a volume of their own.
        if (chance(rng, 50)) {
            c.output_dir = SECOND_VOLUME_OUTPUT;
        }
        return c;
    }
    // A source changed by another program, or a fault from outside, or neither (then the second run is all).
    if (chance(rng, 25)) {
        if (place == Place::temporary && chance(rng, 20) && pick_folder_link(c, rng, new_picture())) {
            return c;
        }
        SourceChange& change = c.change;
        static const SourceChange::Kind anywhere[] = {SourceChange::Kind::rewrite, SourceChange::Kind::renamed,
                                                      SourceChange::Kind::cut, SourceChange::Kind::fifo,
                                                      SourceChange::Kind::symlink};
        static const SourceChange::Kind in_place[] = {SourceChange::Kind::rewrite, SourceChange::Kind::cut};
        // exFAT knows no FIFO nor link, and FUSE there no exchange of two names.
        change.kind = place == Place::exfat ? in_place[pick(rng, 0, 1)] : anywhere[pick(rng, 0, 4)];
        change.when = static_cast<SourceChange::When>(pick(rng, 0, 3));
        change.source = static_cast<std::size_t>(pick(rng, 0, std::ssize(c.sources) - 1));
        change.per_mille = static_cast<int>(pick(rng, 0, 1000));
        const Source& source = c.sources[change.source];
        if (change.kind == SourceChange::Kind::cut && source.path.ends_with(".gif") && chance(rng, 50)) {
            // An animated GIF cut inside a later frame's header just before it is opened: its first picture is
            // whole, and Qt's reader takes the file for a still.
            Source& animated = c.sources[change.source];
            animated.bytes = animated_gif_file(animated.picture, static_cast<int>(pick(rng, 2, 3)));
            const std::vector<std::size_t> cuts = test_support::gif_header_cuts(animated.bytes);
            change.bytes = animated.bytes.substr(0, cuts[static_cast<std::size_t>(pick(rng, 0, std::ssize(cuts) - 1))]);
            change.when = SourceChange::When::at_open;
        } else if (change.kind == SourceChange::Kind::cut) {
            change.bytes = source.bytes.substr(0, static_cast<std::size_t>(pick(rng, 1, std::ssize(source.bytes) - 1)));
        } else if (change.kind == SourceChange::Kind::rewrite || change.kind == SourceChange::Kind::renamed) {
            // Another size in bytes, as an edited photo has: a check of size and times sees the change even
            // where the clock does not move between the two writes.
            change.picture = new_picture();
            for (int wider = 8; change.bytes.empty() || change.bytes.size() == source.bytes.size(); wider += 8) {
                change.picture.width = source.picture.width + wider;
                change.bytes = picture_file(change.picture, fs::path(source.path).extension().string());
            }
        }
        return c;
    }
    std::uintmax_t bytes = 0;
    for (const Source& source : c.sources) {
        bytes += source.bytes.size();
    }
    const int n = static_cast<int>(c.sources.size());
    // Calls per run, roughly: each source read twice in blocks of 4 KiB, its WebP file written, synced, renamed.
    const CallCounts counts = {{"read", static_cast<int>(bytes / 2048) + 8 * n},
                               {"write", 8 * n},
                               {"fsync", 3 * n},
                               {"rename", n},
                               {"unlink", n},
                               {"open", 6 * n}};
    c.fault = random_fault(rng, counts, 25);
    return c;
}

std::string describe(const ConverterCase& c) {
    static const char* places[] = {"a temporary folder", "an exFAT volume", "a nearly full ext4 volume",
                                   "an ext4 volume shut down under the run",
                                   "an ext4 volume (commit=600) whose power goes once the run has ended"};
    std::string text = std::string("  on ") + places[static_cast<int>(c.place)] + ", quality " +
                       std::to_string(c.quality) + ", output folder " + c.output_dir.value_or("(beside each source)") +
                       "\n  fault: " + describe(c.fault) + "\n";
    if (c.place == Place::full_disk) {
        text += "  room left: " + std::to_string(c.room) + " bytes\n";
    }
    if (c.place == Place::failing_disk) {
        text += "  shut down after " + std::to_string(c.outputs_before_failure) + " WebP files\n";
    }
    if (c.change.kind == SourceChange::Kind::folder_link && c.change.moved_only) {
        text += "  " + c.change.folder + " moved out of the tree just before " + c.sources[c.change.opened].path +
                " is opened\n";
    } else if (c.change.kind == SourceChange::Kind::folder_link) {
        text += "  " + c.change.folder + " swapped for a link to " + ELSEWHERE + " (which holds a picture named as " +
                c.sources[c.change.source].path + ") just before " + c.sources[c.change.opened].path + " is opened\n";
    } else if (c.change.kind != SourceChange::Kind::none) {
        text += "  " + c.sources[c.change.source].path + (c.change.its_webp ? "'s WebP file " : " ") +
                CHANGE_NAMES[static_cast<int>(c.change.kind)] + " " + WHEN_NAMES[static_cast<int>(c.change.when)];
        if (c.change.when == SourceChange::When::moment) {
            text += " (" + std::to_string(c.change.per_mille / 10.0).substr(0, 4) + "% of a clean run)";
        }
        text += "\n";
    }
    for (const Source& source : c.sources) {
        const auto& [r, g, b, a] = source.picture.colour;
        text += "  " + source.path + "  " + std::to_string(source.picture.width) + "x" +
                std::to_string(source.picture.height) + " of " + std::to_string(r) + "," + std::to_string(g) + "," +
                std::to_string(b) + ", " + std::to_string(source.bytes.size()) + " bytes" +
                (source.must_stay ? ", with a part that its WebP file cannot hold" : "") + "\n";
    }
    return text;
}

// ---- Where a case runs ----

// The case's top folder: in a temporary folder, or on a volume of its own mounted there.
class CaseTop {
public:
    // A power cut case has a second volume for an output folder there; both commit their journals only when a
    // program asks for it (fsync), never on a timer during the case.
    explicit CaseTop(Place place) {
        const std::string options = place == Place::power_cut ? "commit=600" : "";
        if (place != Place::temporary) {
            volume_.emplace(
                work_.path(),
                place == Place::exfat ? test_support::LoopVolume::Kind::exfat : test_support::LoopVolume::Kind::ext4,
                48, options);
            if (!volume_->mounted()) {
                failure_ = volume_->failure();
                return;
            }
        }
        if (place == Place::power_cut) {
            fs::create_directories(work_.path() / "second");
            second_.emplace(work_.path() / "second", test_support::LoopVolume::Kind::ext4, 16, options);
            if (!second_->mounted()) {
                failure_ = second_->failure();
                return;
            }
        }
        top_ = (volume_ ? volume_->root() : work_.path()) / "case";
        fs::create_directories(top_);
    }
    const fs::path& path() const { return top_; }
    const std::string& failure() const { return failure_; }
    test_support::LoopVolume* volume() { return volume_ ? &*volume_ : nullptr; }
    test_support::LoopVolume* second() { return second_ ? &*second_ : nullptr; }

private:
    test_support::TempFolder work_;
    std::optional<test_support::LoopVolume> volume_;
    std::optional<test_support::LoopVolume> second_;
    fs::path top_;
    std::string failure_;
};

// ---- Another program at work on a source ----

fs::path aside_of(const fs::path& source) {
    return source.string() + ".part";
}

// Whether anything stands at a path, told without reading it: a WebP file that another thread read would take
// a new access time where it must have its source's.
bool exists_unread(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Makes the change from this process; true when it reached the source while the source was still there.
bool apply_change(const World& world, const SourceChange& change) {
    const fs::path path = at(world, world.sources[change.source].source.path);
    const fs::path aside = aside_of(path);
    const auto exchanged = [&] {
        const bool done = renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
        unlink(aside.c_str());  // the source it was, or what never took its place
        return done;
    };
    switch (change.kind) {
        case SourceChange::Kind::none:
        case SourceChange::Kind::folder_link:
            return false;
        case SourceChange::Kind::rewrite:
        case SourceChange::Kind::cut: {
            // Into the file that is there, never one made anew: a source already deleted stays deleted.
            const int file = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (file < 0) {
                return false;
            }
            bool written = true;
            if (change.kind == SourceChange::Kind::rewrite) {
                written = ftruncate(file, 0) == 0 &&
                          write(file, change.bytes.data(), change.bytes.size()) == std::ssize(change.bytes);
            } else {
                written = ftruncate(file, static_cast<off_t>(change.bytes.size())) == 0;
            }
            struct stat info {};
            const bool linked = fstat(file, &info) == 0 && info.st_nlink > 0;
            close(file);
            return written && linked;
        }
        case SourceChange::Kind::renamed:
            test_support::write_bytes(aside, change.bytes);
            return exchanged();
        case SourceChange::Kind::fifo:
            return mkfifo(aside.c_str(), 0644) == 0 && exchanged();
        case SourceChange::Kind::symlink:
            return symlink(("../" + OUTSIDE + "/notas.txt").c_str(), aside.c_str()) == 0 && exchanged();
    }
    return false;
}

// The ext4 volume stops: every later write or read fails, and what its journal did not hold is lost. Only the
// case's own volume: a folder found on another file system (its mount gone) is left alone, and false answered.
bool shut_down(const test_support::LoopVolume& volume) {
    const int folder = open(volume.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat top {};
    struct stat device {};
    const bool own = folder >= 0 && fstat(folder, &top) == 0 && stat(volume.device().c_str(), &device) == 0 &&
                     S_ISBLK(device.st_mode) && top.st_dev == device.st_rdev;
    unsigned flags = 2;  // EXT4_GOING_FLAGS_NOLOGFLUSH: as if the power went
    const bool stopped = own && ioctl(folder, EXT4_IOC_SHUTDOWN, &flags) == 0;
    if (folder >= 0) {
        close(folder);
    }
    return stopped;
}

int count_webp_files(const fs::path& top) {
    int count = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        count += it->path().extension() == ".webp" ? 1 : 0;
    }
    return count;
}

Pace& pace(Place place) {
    static Pace paces[] = {Pace(0.08), Pace(0.12), Pace(0.08), Pace(0.08), Pace(0.08)};
    return paces[static_cast<int>(place)];
}

// ---- A case ----

class ConverterRun {
public:
    ConverterRun(const ConverterCase& c, CaseTop& top) : case_(c), top_(top) {
        world_.top = top.path();
        world_.output_dir = c.output_dir;
        world_.ignores_case = c.place == Place::exfat;
        world_.keeps_marks = c.place != Place::exfat;
        world_.others = other_files(c.place != Place::exfat);
        for (const Source& source : c.sources) {
            world_.sources.push_back({source, {}, {}, {}, {}});
        }
        if (c.change.kind == SourceChange::Kind::folder_link && !c.change.moved_only) {
            // The picture that a run which follows the link finds under the source's name, and must leave.
            const std::string& source = c.sources[c.change.source].path;
            world_.others.push_back({ELSEWHERE + source.substr(c.change.folder.size()), c.change.bytes, {}});
        }
    }

    std::string run() {
        for (const Tracked& t : world_.sources) {
            test_support::write_bytes(at(world_, t.source.path), t.source.bytes);
            if (!give_marks(at(world_, t.source.path), t.source.marks)) {
                return "cannot give " + t.source.path + " its mode, times and notes";
            }
        }
        for (const OtherFile& other : world_.others) {
            if (other.link.empty()) {
                test_support::write_bytes(at(world_, other.path), other.bytes);
                constexpr std::int64_t two_years = 2 * 365 * 24 * 3600;
                const timespec old{::time(nullptr) - two_years, 0};
                const timespec times[2] = {old, old};
                if (other.aged && utimensat(AT_FDCWD, at(world_, other.path).c_str(), times, 0) != 0) {
                    return "cannot age " + other.path;
                }
            } else if (symlink(other.link.c_str(), at(world_, other.path).c_str()) != 0) {
                return "cannot make the link " + other.path;
            }
        }
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(world_.top, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory() && !it->is_symlink()) {
                world_.folders.insert(relative_to(world_, it->path().string()));
            }
        }
        world_.outside = test_support::take_snapshot(at(world_, OUTSIDE));
        if (case_.place == Place::full_disk && !fill_volume()) {
            return "cannot fill the volume";
        }
        if (case_.place == Place::failing_disk || case_.place == Place::power_cut) {
            // The tree must be on the disk before the volume goes, as the user's photos would be.
            const int folder = open(world_.top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            syncfs(folder);
            close(folder);
        }

        // The run with the fault, then a clean one over what it left.
        const std::string first = one_run(true);
        if (!first.empty()) {
            return "first run: " + first;
        }
        std::error_code ignored;
        fs::remove(world_.top / ".." / "filler", ignored);
        const auto left = leftovers(world_);
        if (!left.empty()) {
            tally(case_.fault.kind == Fault::Kind::none ? "temporary files left by a run not killed"
                                                        : "temporary files left by a struck run",
                  std::ssize(left));
        }
        prepare_second_run(left);
        const std::string second = one_run(false);
        if (!second.empty()) {
            return "second run: " + second;
        }
        if (const auto still = leftovers(world_); !still.empty()) {
            return "a temporary file is left after a clean later run that wrote into its folder: " + still.front();
        }
        return {};
    }

private:
    // Where a folder swapped for a link goes: out of the tree and of the case's top, untouched by any run.
    fs::path moved_aside() const { return world_.top.parent_path() / "moved-aside"; }

    // The power goes once the run has ended: the journal of the sources' volume has made its own commit by then
    // (as it does a few seconds after the run; here a file of its own synced there), and that of the second
    // volume, on a timer of its own, has not; no data was written back that no fsync asked for. The volumes
    // stop without flushing their journals and are mounted again.
    std::string power_cut() {
        std::vector<test_support::LoopVolume*> volumes = {top_.volume()};
        if (top_.second() != nullptr) {
            volumes.push_back(top_.second());
        }
        const fs::path marker = top_.volume()->root() / "journal-commit";
        const int file = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool committed = file >= 0 && write(file, "x", 1) == 1 && fsync(file) == 0;
        if (file >= 0) {
            close(file);
        }
        if (!committed) {
            return "cannot commit the journal of the sources' volume";
        }
        for (test_support::LoopVolume* volume : volumes) {
            if (!shut_down(*volume)) {
                return "cannot shut down the volume at " + volume->root().string();
            }
        }
        tally_struck("a power cut once the run had ended", true);
        for (test_support::LoopVolume* volume : volumes) {
            if (!volume->remount()) {
                return "the volume cannot be mounted again after the power cut: " + volume->failure();
            }
        }
        return {};
    }

    // Takes all the volume's room but `room` bytes; a little less where the file system's own records need it.
    bool fill_volume() {
        struct statvfs info {};
        if (statvfs(world_.top.c_str(), &info) != 0) {
            return false;
        }
        const auto free_bytes = static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
        const int file = open((world_.top / ".." / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool filled = false;
        for (std::uintmax_t filler = free_bytes > case_.room ? free_bytes - case_.room : 0; file >= 0 && !filled;
             filler = filler > (64 << 10) ? filler - (64 << 10) : 0) {
            filled = posix_fallocate(file, 0, static_cast<off_t>(filler)) == 0 || filler == 0;
        }
        if (file >= 0) {
            close(file);
        }
        return filled;
    }

    // Ages every temporary file left behind by two hours, as if time had passed, and puts a new source where the
    // later run will write into each of their folders.
    void prepare_second_run(const std::vector<std::string>& left) {
        std::set<std::string> folders;
        for (const std::string& path : left) {
            const timespec two_hours_ago{time(nullptr) - 7200, 0};
            const timespec times[2] = {two_hours_ago, two_hours_ago};
            utimensat(AT_FDCWD, at(world_, path).c_str(), times, AT_SYMLINK_NOFOLLOW);
            folders.insert(case_.output_dir ? INPUT : fs::path(path).parent_path().string());
        }
        Rng rng(world_.sources.size() * 7919 + left.size());
        std::set<test_support::Rgba, bool (*)(const test_support::Rgba&, const test_support::Rgba&)> used(
            [](const test_support::Rgba& a, const test_support::Rgba& b) {
                return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b);
            });
        for (const Tracked& t : world_.sources) {
            used.insert(t.source.picture.colour);
            used.insert(t.new_picture.colour);
        }
        int number = 0;
        for (const std::string& folder : folders) {
            Source later;
            later.path = folder + "/later-" + std::to_string(number++) + ".png";
            for (const auto& colour : distinct_colours()) {
                if (!used.contains(colour)) {
                    later.picture = FlatPicture{colour, 64, 48, rng()};
                    used.insert(colour);
                    break;
                }
            }
            later.bytes = picture_file(later.picture, ".png");
            test_support::write_bytes(at(world_, later.path), later.bytes);
            world_.sources.push_back({later, {}, {}, {}, {}});
        }
    }

    ChildRun child_run(bool with_fault, const std::set<std::string>& before, std::atomic<bool>& landed) {
        ChildRun run;
        run.arguments = {"convert", at(world_, INPUT).string(), std::to_string(case_.quality)};
        if (case_.output_dir) {
            run.arguments.insert(run.arguments.end(), {"--output", at(world_, *case_.output_dir).string()});
        }
        if (!with_fault) {
            return run;
        }
        strike(run, case_.fault, pace(case_.place), static_cast<double>(before.size()));
        const SourceChange& change = case_.change;
        if (change.kind == SourceChange::Kind::folder_link) {
            run.arguments.insert(
                run.arguments.end(),
                {"--folder-link-at-open", at(world_, world_.sources[change.opened].source.path).string(),
                 at(world_, change.folder).string(), change.moved_only ? "" : at(world_, ELSEWHERE).string(),
                 moved_aside().string()});
        } else if (change.kind != SourceChange::Kind::none) {
            const std::string& source = world_.sources[change.source].source.path;
            const fs::path path = at(world_, change.its_webp ? output_of(source, world_.output_dir) : source);
            if (change.kind == SourceChange::Kind::fifo) {
                run.fifos = {path, aside_of(path)};
            }
            // Made by the child itself, at a moment of its own calls.
            const bool by_child =
                change.when == SourceChange::When::at_open || change.when == SourceChange::When::at_end_of_read;
            if (by_child) {
                const fs::path with = world_.top / ".." / "changed-source";
                test_support::write_bytes(with, change.bytes);
                static const char* kinds[] = {"none", "rewrite", "renamed", "cut", "fifo", "symlink"};
                const std::string what = change.kind == SourceChange::Kind::cut ? std::to_string(change.bytes.size())
                                         : change.kind == SourceChange::Kind::symlink ? "../" + OUTSIDE + "/notas.txt"
                                                                                      : with.string();
                run.arguments.insert(
                    run.arguments.end(),
                    {change.when == SourceChange::When::at_open ? "--change-at-open" : "--change-at-end",
                     kinds[static_cast<int>(change.kind)], path.string(), what, aside_of(path).string()});
            } else {
                const long long moment = pace(case_.place).moment(change.per_mille, static_cast<double>(before.size()));
                run.meanwhile = [this, &landed, change, path, moment](const std::atomic<bool>& ended) {
                    const fs::path webp =
                        at(world_, output_of(world_.sources[change.source].source.path, world_.output_dir));
                    const auto start = std::chrono::steady_clock::now();
                    while (!ended) {
                        const bool due =
                            change.when == SourceChange::When::moment
                                ? std::chrono::steady_clock::now() - start >= std::chrono::microseconds(moment)
                                : exists_unread(webp);
                        if (due) {
                            landed = apply_change(world_, change);
                            return;
                        }
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                };
            }
        }
        if (case_.place == Place::failing_disk) {
            run.meanwhile = [this, &landed](const std::atomic<bool>& ended) {
                while (!ended) {
                    if (count_webp_files(world_.top) >= case_.outputs_before_failure) {
                        landed = shut_down(*top_.volume());
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            };
        }
        return run;
    }

    std::string one_run(bool with_fault) {
        const std::set<std::string> before = gathered(world_);
        const auto shared = shared_outputs(world_, before);
        const bool struck =
            with_fault &&
            (case_.fault.kind != Fault::Kind::none || case_.change.kind != SourceChange::Kind::none ||
             case_.place == Place::full_disk || case_.place == Place::failing_disk || case_.place == Place::power_cut);
        const auto whole = struck ? std::vector<std::string>{} : must_convert(world_, before);
        // Last before the run: the oracle's own reads of the sources above gave them new access times.
        const auto marks = world_.keeps_marks ? marks_of_sources(world_) : std::map<std::string, Marks>{};
        std::atomic<bool> landed{false};
        const ChildResult result = run_child(child_run(with_fault, before, landed));
        if (!result.trouble.empty()) {
            return "the child could not run: " + result.trouble;
        }
        const SourceChange& change = case_.change;
        if (with_fault && change.kind == SourceChange::Kind::folder_link) {
            landed = !fields(result, "changed").empty();
            tally_struck("a source's folder swapped for a link outside as an earlier one opens", landed);
            if (landed) {
                world_.moved = change.folder;
                world_.moved_to = moved_aside();
            }
        } else if (with_fault && change.kind != SourceChange::Kind::none) {
            Tracked& t = world_.sources[change.source];
            const fs::path path = at(world_, t.source.path);
            if (change.when == SourceChange::When::at_open || change.when == SourceChange::When::at_end_of_read) {
                landed = !fields(result, "changed").empty();
                std::error_code ignored;
                fs::remove(world_.top / ".." / "changed-source", ignored);
            }
            std::error_code ignored;
            fs::remove(aside_of(path), ignored);  // the source that a FIFO or a link took the place of
            tally_struck(std::string(change.its_webp ? "a WebP file " : "a source ") +
                             CHANGE_NAMES[static_cast<int>(change.kind)] + " " +
                             WHEN_NAMES[static_cast<int>(change.when)],
                         landed);
            if (landed && !change.its_webp) {
                t.change = change.kind;
                t.new_picture = change.picture;
                t.new_bytes = change.bytes;
                t.link = "../" + OUTSIDE + "/notas.txt";
                t.cut_before_read =
                    change.kind == SourceChange::Kind::cut && change.when == SourceChange::When::at_open;
            }
        }
        if (with_fault) {
            tally_fault(case_.fault, result);
            if (case_.place == Place::failing_disk) {
                tally_struck("an ext4 volume shut down under a run", landed);
            }
        }
        if (case_.place == Place::failing_disk && with_fault && !top_.volume()->remount()) {
            return "the volume cannot be mounted again: " + top_.volume()->failure();
        }
        if (case_.place == Place::power_cut && with_fault) {
            if (const auto failed = power_cut(); !failed.empty()) {
                return failed;
            }
        }
        if (result.stuck_on_fifo) {
            return "the converter waited for a writer to open a FIFO that took a source's place (the window would "
                   "freeze)";
        }
        // Before the WebP files are read for their pictures, which gives them new access times.
        if (const auto lost = marks_lost(world_, marks); !lost.empty()) {
            return lost;
        }
        if (const auto lost = carried_part_lost(world_); !lost.empty()) {
            return lost;
        }
        if (const auto lost = lost_picture(world_); !lost.empty()) {
            return lost;
        }
        if (const auto lost = shared_output_lost(world_, shared); !lost.empty()) {
            return lost;
        }
        if (const auto changed = changed_elsewhere(world_); !changed.empty()) {
            return changed;
        }
        if (result.finished) {
            // After a power cut the record is checked against what the disk holds once it is mounted again.
            const RunRules rules{case_.place != Place::failing_disk && case_.place != Place::power_cut, whole, struck};
            if (const auto wrong = false_count(world_, before, result, rules); !wrong.empty()) {
                return wrong;
            }
            if (!with_fault || (case_.fault.kind == Fault::Kind::none && change.kind == SourceChange::Kind::none)) {
                pace(case_.place).learn(result.seconds, static_cast<double>(std::max<std::size_t>(before.size(), 1)));
            }
        } else if (!with_fault) {
            return "a run without a fault did not finish";
        }
        return {};
    }

    const ConverterCase& case_;
    CaseTop& top_;
    World world_;
};

CaseOutcome run_case(const ConverterCase& c) {
    CaseTop top(c.place);
    if (!top.failure().empty()) {
        return {{}, top.failure()};
    }
    ConverterRun run(c, top);
    std::string failure = run.run();
    if (!failure.empty()) {
        failure += "\n" + describe(c);
    }
    return {failure, {}};
}

}  // namespace

CaseOutcome converter_case(std::uint64_t seed) {
    return run_case(generate(seed, Place::temporary));
}

CaseOutcome converter_exfat_case(std::uint64_t seed) {
    return run_case(generate(seed, Place::exfat));
}

CaseOutcome converter_full_disk_case(std::uint64_t seed) {
    return run_case(generate(seed, Place::full_disk));
}

CaseOutcome converter_failing_disk_case(std::uint64_t seed) {
    return run_case(generate(seed, Place::failing_disk));
}

CaseOutcome converter_power_cut_case(std::uint64_t seed) {
    return run_case(generate(seed, Place::power_cut));
}

CaseOutcome converter_fixed_case(std::size_t index) {
    ConverterCase c;
    c.quality = 80;
    const auto source = [&c](const std::string& path, int width, int height) {
        const FlatPicture picture{distinct_colours()[c.sources.size() * 7 % distinct_colours().size()], width, height,
                                  c.sources.size()};
        c.sources.push_back({path, picture, picture_file(picture, fs::path(path).extension().string())});
    };
    const auto change = [&c](SourceChange::Kind kind, SourceChange::When when, std::size_t which) {
        c.change = {kind, when, which, {}, {}, 0};
        if (kind == SourceChange::Kind::rewrite || kind == SourceChange::Kind::renamed) {
            const Source& changed = c.sources[which];
            c.change.picture = {distinct_colours()[1], changed.picture.width + 16, changed.picture.height, 99};
            c.change.bytes = picture_file(c.change.picture, fs::path(changed.path).extension().string());
        }
    };
    const auto fault = [&c](Fault::Kind kind, const char* family, int count, const char* error) {
        c.fault.kind = kind;
        c.fault.family = family;
        c.fault.count = count;
        c.fault.error = error;
    };
    switch (index) {
        case 0:
        case 1:
            // Saved again by another program once its WebP file is written: the run deletes the new picture.
            for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
                source(INPUT + "/" + name + ".png", 200, 150);
            }
            change(index == 0 ? SourceChange::Kind::rewrite : SourceChange::Kind::renamed,
                   SourceChange::When::after_its_webp, 0);
            break;
        case 2:
            // The read of the BMP fails. (The file is read whole in one call and decoded from memory since; the
            // fifteenth read that failed while it was decoded is never made now.)
            source(INPUT + "/escaneo.bmp", 600, 400);
            fault(Fault::Kind::error_at_call, "read", 1, "EIO");
            break;
        case 3:
            source(INPUT + "/foto.jpg", 200, 150);
            source(INPUT + "/foto.png", 180, 120);
            break;
        case 4:
            source(INPUT + "/2023/a.jpg", 200, 150);
            source(INPUT + "/2024/verano/a.jpg", 180, 120);
            c.output_dir = INPUT + "/webp";
            break;
        case 5:
            // The fifth open (after the two folders and the source, and the new file) is the reading back of the
            // WebP file: it fails once.
            source(INPUT + "/a.png", 200, 150);
            fault(Fault::Kind::error_at_call, "open", 5, "EIO");
            break;
        case 6:
        case 9:
            // Killed while it writes its first WebP file.
            c.place = index == 6 ? Place::temporary : Place::exfat;
            source(INPUT + "/a.png", 200, 150);
            source(INPUT + "/b.png", 180, 120);
            fault(Fault::Kind::kill_at_call, "write", 1, "");
            break;
        case 7:
            for (const char* name : {"a", "b", "c"}) {
                source(INPUT + "/" + name + ".png", 200, 150);
            }
            change(SourceChange::Kind::fifo, SourceChange::When::at_open, 1);
            break;
        case 8:
            // The volume stops after two WebP files: those written after the last journal commit never reached it.
            c.place = Place::failing_disk;
            for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
                source(INPUT + "/" + name + ".png", 200, 150);
            }
            c.outputs_before_failure = 2;
            break;
        case 10:
            // Saved again in place between the end of its read and the status read after it.
            for (const char* name : {"a", "b", "c"}) {
                source(INPUT + "/" + name + ".png", 200, 150);
            }
            change(SourceChange::Kind::rewrite, SourceChange::When::at_end_of_read, 1);
            break;
        case 11:
            // A run that writes into the folder of a temporary file written within the hour.
            source(INPUT + "/2023/a.png", 200, 150);
            break;
        case 14:
            // The first WebP file is cut short by another program between its writing and its reading back.
            for (const char* name : {"a", "b"}) {
                source(INPUT + "/" + name + ".png", 200, 150);
            }
            c.change = {SourceChange::Kind::cut, SourceChange::When::at_open, 0, {}, std::string(100, 'x'), 0, true};
            break;
        case 16:
            // As the PNG is opened, the BMP (converted already, by the order of the extensions, into the output
            // folder, where it reads back whole) moves out of the tree with its folder: it is still there, so it
            // may not be counted converted.
            source(INPUT + "/sub/a.bmp", 200, 150);
            source(INPUT + "/c.png", 160, 120);
            c.output_dir = "webp";
            c.change.kind = SourceChange::Kind::folder_link;
            c.change.when = SourceChange::When::at_open;
            c.change.source = 0;
            c.change.opened = 1;
            c.change.folder = INPUT + "/sub";
            c.change.moved_only = true;
            break;
        case 15: {
            // Sources go in the order of their extensions: as the BMP is opened, the PNG's folder is swapped for a
            // link to a folder outside that holds a picture of the same name. That picture stays where it is.
            source(INPUT + "/a.bmp", 200, 150);
            source(INPUT + "/sub/b.png", 180, 120);
            source(INPUT + "/c.png", 160, 120);
            c.change.kind = SourceChange::Kind::folder_link;
            c.change.when = SourceChange::When::at_open;
            c.change.source = 1;
            c.change.opened = 0;
            c.change.folder = INPUT + "/sub";
            c.change.picture = {distinct_colours()[1], 180, 120, 99};
            c.change.bytes = picture_file(c.change.picture, ".png");
            break;
        }
        case 17:
            // The one subfolder cannot be opened while the tree is gathered (the third open, after the picked
            // folder's parent and the picked folder): its Foto.jpg makes the same WebP file in the output folder
            // as the one above it, and a later run would replace that file.
            source(INPUT + "/Foto.jpg", 200, 150);
            source(INPUT + "/2023/Foto.jpg", 180, 120);
            c.output_dir = INPUT + "/webp";
            fault(Fault::Kind::error_at_call, "open", 3, "EIO");
            break;
        case 18:
            // Sources with a part that their WebP files cannot hold, beside one without.
            for (const char* name : {"nota.jpg", "texto.png", "comentario.gif", "impresion.bmp", "paginas.tiff"}) {
                source(INPUT + "/" + name, 120, 90);
                c.sources.back().bytes =
                    with_part_that_stays(c.sources.back().picture, fs::path(name).extension().string());
                c.sources.back().must_stay = true;
            }
            source(INPUT + "/limpia.png", 120, 90);
            break;
        case 19: {
            // The animated GIF is cut inside its second frame's graphic control extension just before it is opened:
            // its first picture is whole, and Qt's reader counts one image.
            source(INPUT + "/a.png", 200, 150);
            source(INPUT + "/b.gif", 180, 120);
            Source& animated = c.sources[1];
            animated.bytes = animated_gif_file(animated.picture, 3);
            change(SourceChange::Kind::cut, SourceChange::When::at_open, 1);
            c.change.bytes = animated.bytes.substr(0, test_support::gif_frame_headers(animated.bytes).at(1).start + 4);
            break;
        }
        case 20:
            // Private sources, with old times and the user's notes, converted into an output folder and deleted.
            source(INPUT + "/a.png", 200, 150);
            source(INPUT + "/2023/b.jpg", 180, 120);
            source(INPUT + "/c.png", 160, 120);
            c.sources[0].marks = private_marks(6);
            c.sources[1].marks = private_marks(1);
            c.output_dir = "webp";
            break;
        case 22:
            // On exFAT: the BMP's commit fails at its folder's flush, after its WebP file took its name; the JPEG then
            // writes the same file under another spelling, and the driver still answers the old spelling with the
            // BMP's file: the JPEG must stay, or a later run of the BMP would write over its only copy.
            c.place = Place::exfat;
            source(INPUT + "/IMG_0001.bmp", 129, 258);
            source(INPUT + "/2024/img_0001.jpeg", 186, 138);
            c.output_dir = INPUT;
            fault(Fault::Kind::error_at_call, "fsync", 3, "EIO");
            break;
        case 21:
            // Sources whose WebP files must hold an Extended XMP joined whole, and a profile made of a gamma.
            for (const char* name : {"editada.jpg", "lineal.png"}) {
                source(INPUT + "/" + name, 120, 90);
                c.sources.back().bytes =
                    *with_part_that_travels(c.sources.back().picture, fs::path(name).extension().string());
                c.sources.back().travels = name[0] == 'e' ? Travels::extended_xmp : Travels::gamma;
            }
            break;
        case 12:
        case 13:
            // The power goes once the run has ended; the WebP files beside their sources, or on a volume of their
            // own.
            c.place = Place::power_cut;
            for (const char* name : {"a", "b", "c", "d"}) {
                source(INPUT + "/" + name + ".png", 200, 150);
            }
            if (index == 13) {
                c.output_dir = SECOND_VOLUME_OUTPUT;
            }
            break;
        default:
            return {};
    }
    return run_case(c);
}

}  // namespace tarvelo::fault_tests
