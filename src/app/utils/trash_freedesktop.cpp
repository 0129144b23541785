// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/trash_freedesktop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <mntent.h>
#else
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include "app/utils/descriptor.h"
#include "app/utils/file_tree.h"
#include "app/utils/home_folder.h"
#include "app/utils/trash.h"

namespace tarvelo::trash {
namespace {

namespace fs = std::filesystem;
using file_tree::Folder;

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A volume's top is only looked into by name, which needs no right to list it.
#ifdef O_PATH
constexpr int TOP_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int TOP_FLAGS = FOLDER_FLAGS;
#endif

struct Trash {
    Folder folder;
    bool is_home = false;  // only the home trash's failures count
};

struct FoundTrashes {
    std::vector<Trash> trashes;
    bool home_unreadable = false;
};

std::optional<std::vector<fs::path>>& volume_tops_override() {
    static std::optional<std::vector<fs::path>> tops;
    return tops;
}

fs::path data_home() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules ask.
    if (const char* set = std::getenv("XDG_DATA_HOME"); set != nullptr && fs::path(set).is_absolute()) {
        return set;
    }
    const fs::path home = home_folder::user_home();
    return home.empty() ? fs::path{} : home / ".local" / "share";
}

std::vector<fs::path> mounted_tops() {
    std::vector<fs::path> tops;
#ifdef __linux__
    FILE* table = setmntent("/proc/self/mounts", "re");
    if (table == nullptr) {
        table = setmntent("/etc/mtab", "re");
    }
    if (table == nullptr) {
        return tops;
    }
    std::string buffer(16384, '\0');
    mntent entry{};
    while (getmntent_r(table, &entry, buffer.data(), static_cast<int>(buffer.size())) != nullptr) {
        // Looking inside an automount point would mount it; once mounted, the volume has its own row.
        if (std::string_view(entry.mnt_type) != "autofs") {
            tops.emplace_back(entry.mnt_dir);
        }
    }
    endmntent(table);
#else
    struct statfs* mounts = nullptr;
    const int count = getmntinfo(&mounts, MNT_NOWAIT);
    for (int i = 0; i < count; ++i) {
        tops.emplace_back(mounts[i].f_mntonname);
    }
#endif
    return tops;
}

// A folder that is no link and belongs to `uid`, or nothing.
Descriptor owned_folder(int parent, const std::string& name, uid_t uid) {
    Descriptor folder(openat(parent, name.c_str(), FOLDER_FLAGS | O_NOFOLLOW));
    struct stat info {};
    if (!folder || fstat(folder.get(), &info) != 0 || info.st_uid != uid) {
        return Descriptor{};
    }
    return folder;
}

// $topdir/.Trash/$uid, used only when .Trash is a real folder with the sticky bit, so that no other user
// can have put or swapped the user's folder there.
Descriptor shared_volume_trash(int top, uid_t uid) {
    const Descriptor shared(openat(top, ".Trash", FOLDER_FLAGS | O_NOFOLLOW));
    struct stat info {};
    if (!shared || fstat(shared.get(), &info) != 0 || (info.st_mode & S_ISVTX) == 0) {
        return Descriptor{};
    }
    return owned_folder(shared.get(), std::to_string(uid), uid);
}

// Every trash folder at these places, each once even where mounts show the same volume twice.
FoundTrashes find_trashes(const TrashPlaces& places) {
    FoundTrashes found;
    std::set<std::pair<dev_t, ino_t>> seen;
    const auto take = [&](Descriptor folder, bool is_home) {
        struct stat info {};
        if (fstat(folder.get(), &info) != 0) {
            found.home_unreadable = found.home_unreadable || is_home;
            return;
        }
        if (seen.emplace(info.st_dev, info.st_ino).second) {
            found.trashes.push_back({Folder::adopt(folder.release()), is_home});
        }
    };
    if (!places.home_trash.empty()) {
        Descriptor home(open(places.home_trash.c_str(), FOLDER_FLAGS));
        if (home) {
            take(std::move(home), true);
        } else if (errno != ENOENT) {
            found.home_unreadable = true;
        }
    }
    const uid_t uid = getuid();
    for (const fs::path& top_path : places.volume_tops) {
        const Descriptor top(open(top_path.c_str(), TOP_FLAGS));
        if (!top) {
            continue;
        }
        if (Descriptor shared = shared_volume_trash(top.get(), uid)) {
            take(std::move(shared), false);
        }
        if (Descriptor own = owned_folder(top.get(), ".Trash-" + std::to_string(uid), uid)) {
            take(std::move(own), false);
        }
    }
    return found;
}

struct Tally {
    std::int64_t entries = 0;
    std::uintmax_t bytes = 0;
};

// The items of a trash's files/ and the bytes of the regular files in them at any depth: zero when there is
// no files/, nothing when it cannot be listed. Links are never followed, and what cannot be read below the
// items adds nothing: the size is never shown, while the count must not fail for it.
std::optional<Tally> tally(const Folder& trash) {
    const auto files = trash.open_folder("files");
    if (!files) {
        return errno == ENOENT ? std::optional<Tally>(Tally{}) : std::nullopt;
    }
    Tally tally;
    const auto end = files->walk({.read_file_status = true, .unreadable = file_tree::Unreadable::pass_over},
                                 [&tally](const file_tree::WalkEntry& entry) {
                                     if (entry.depth == 0) {
                                         ++tally.entries;
                                     }
                                     if (entry.status != nullptr) {
                                         tally.bytes = file_tree::add_bytes(tally.bytes, entry.status->size);
                                     }
                                     return true;
                                 });
    if (end != file_tree::WalkEnd::finished) {
        return std::nullopt;
    }
    return tally;
}

// Each item goes first and its info file only after it, so that no item is ever left without its record.
bool empty_trash(const Trash& trash) {
    const auto files = trash.folder.open_folder("files");
    const bool no_files = !files && errno == ENOENT;
    const auto names = files ? files->names() : std::nullopt;
    if (!no_files && !names) {
        // A volume trash that cannot be listed was not counted either.
        return !trash.is_home;
    }
    bool all_gone = true;
    if (names && !names->empty()) {
        const auto info = trash.folder.open_folder("info");
        const bool no_info = !info && errno == ENOENT;
        for (const std::string& name : *names) {
            if (!files->remove_tree(name)) {
                all_gone = false;
                continue;
            }
            if (no_info) {
                continue;
            }
            if (!info || info->remove_file(name + ".trashinfo") == file_tree::RemoveOutcome::failed) {
                all_gone = false;
            }
        }
    }
    if (trash.folder.remove_file("directorysizes") == file_tree::RemoveOutcome::failed) {
        all_gone = false;
    }
    return all_gone;
}

}  // namespace

TrashPlaces current_places() {
    const fs::path data = data_home();
    TrashPlaces places;
    if (!data.empty()) {
        places.home_trash = data / "Trash";
    }
    places.volume_tops = volume_tops_override() ? *volume_tops_override() : mounted_tops();
    return places;
}

void _use_volume_tops(std::optional<std::vector<fs::path>> tops) {
    volume_tops_override() = std::move(tops);
}

std::optional<std::pair<std::int64_t, std::int64_t>> recycle_bin_status(const TrashPlaces& places) {
    const FoundTrashes found = find_trashes(places);
    if (found.home_unreadable) {
        return std::nullopt;
    }
    std::int64_t items = 0;
    std::uintmax_t bytes = 0;
    for (const Trash& trash : found.trashes) {
        const auto found_here = tally(trash.folder);
        if (!found_here) {
            if (trash.is_home) {
                return std::nullopt;
            }
            continue;  // a volume trash that cannot be read holds nothing that could be emptied
        }
        items += found_here->entries;
        bytes = file_tree::add_bytes(bytes, found_here->bytes);
    }
    // The total is reported as a signed count: past its largest value it stays there.
    constexpr auto largest = static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max());
    return std::pair{items, static_cast<std::int64_t>(std::min(bytes, largest))};
}

bool empty_recycle_bin(const TrashPlaces& places) {
    const FoundTrashes found = find_trashes(places);
    bool all_gone = !found.home_unreadable;
    for (const Trash& trash : found.trashes) {
        all_gone = empty_trash(trash) && all_gone;
    }
    return all_gone;
}

std::optional<std::pair<std::int64_t, std::int64_t>> recycle_bin_status() {
    return recycle_bin_status(current_places());
}

bool empty_recycle_bin() {
    return empty_recycle_bin(current_places());
}

}  // namespace tarvelo::trash
