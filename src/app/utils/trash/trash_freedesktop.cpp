// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/trash/trash_freedesktop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>
#ifdef __linux__
#include <mntent.h>
#else
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include "app/utils/fs/file_tree.h"
#include "app/utils/fs/folder_of_its_own.h"
#include "app/utils/system/home_folder.h"
#include "app/utils/trash.h"

namespace tarvelo::trash {
namespace {

namespace fs = std::filesystem;
using file_tree::Folder;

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
std::optional<Folder> owned_folder(const Folder& parent, const std::string& name, uid_t uid) {
    file_tree::FolderOpening opening = parent.open_folder(name);
    const auto owner = opening.folder ? opening.folder->owner() : std::nullopt;
    if (!owner || owner->user != uid) {
        return std::nullopt;
    }
    return std::move(opening.folder);
}

// $topdir/.Trash/$uid, used only when .Trash is a real folder with the sticky bit, so that no other user
// can have put or swapped the user's folder there.
std::optional<Folder> shared_volume_trash(const Folder& top, uid_t uid) {
    const file_tree::FolderOpening shared = top.open_folder(".Trash");
    const auto owner = shared.folder ? shared.folder->owner() : std::nullopt;
    if (!owner || !owner->sticky) {
        return std::nullopt;
    }
    return owned_folder(*shared.folder, std::to_string(uid), uid);
}

// The home trash opened as itself, in the folder that holds it: a link in its place is refused wherever it leads,
// and so is a folder that is not one of its own (the home or a folder above it, mounted there), whose emptying
// would take the user's other files.
file_tree::FolderOpening open_home_trash(const fs::path& path) {
    const file_tree::FolderOpening holder = Folder::open(path.parent_path());
    if (!holder.folder) {
        return {holder.outcome, std::nullopt};
    }
    file_tree::FolderOpening trash = holder.folder->open_folder(path.filename().native());
    if (trash.folder && !file_tree::is_folder_of_its_own(*trash.folder, path)) {
        return {file_tree::OpenOutcome::refused, std::nullopt};
    }
    return trash;
}

// Every trash folder at these places, each once even where mounts show the same volume twice.
FoundTrashes find_trashes(const TrashPlaces& places) {
    FoundTrashes found;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    const auto take = [&](Folder folder, bool is_home) {
        const auto status = folder.status();
        if (!status) {
            found.home_unreadable = found.home_unreadable || is_home;
            return;
        }
        if (seen.emplace(status->identity.volume, status->identity.file).second) {
            found.trashes.push_back({std::move(folder), is_home});
        }
    };
    if (!places.home_trash.empty()) {
        file_tree::FolderOpening home = open_home_trash(places.home_trash);
        if (home.folder) {
            take(std::move(*home.folder), true);
        } else if (home.outcome != file_tree::OpenOutcome::missing) {
            found.home_unreadable = true;
        }
    }
    const uid_t uid = getuid();
    for (const fs::path& top_path : places.volume_tops) {
        // A volume's top is only looked into by name, which needs no right to list it.
        const file_tree::FolderOpening top = Folder::open(top_path);
        if (!top.folder) {
            continue;
        }
        if (std::optional<Folder> shared = shared_volume_trash(*top.folder, uid)) {
            take(std::move(*shared), false);
        }
        if (std::optional<Folder> own = owned_folder(*top.folder, ".Trash-" + std::to_string(uid), uid)) {
            take(std::move(*own), false);
        }
    }
    return found;
}

struct Tally {
    std::int64_t entries = 0;
    std::uintmax_t bytes = 0;
};

constexpr std::string_view info_suffix = ".trashinfo";

// A folder item's size as the trash's size cache gives it, and the time of the item's info file it was taken at.
struct CachedSize {
    std::uintmax_t bytes = 0;
    std::int64_t info_modified = 0;
};

std::optional<std::uintmax_t> decimal(std::string_view text) {
    std::uintmax_t value = 0;
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uintmax_t>(c - '0');
    }
    return value;
}

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name.push_back(text[i]);
            continue;
        }
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') {
                return c - '0';
            }
            c = static_cast<char>(c | 0x20);
            return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = digit(text[i + 1]);
        const int low = digit(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        name.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return name;
}

// The trash's `directorysizes`, which KDE keeps: a line "size mtime name" for each folder item, the size in
// bytes, the mtime its info file's in seconds, the name percent-encoded. A file that is not that whole (cut
// short while written, or anything else) is not trusted at all: the items are walked.
std::map<std::string, CachedSize> cached_sizes(const Folder& trash) {
    constexpr std::uintmax_t largest = 16 * 1024 * 1024;
    const auto cache = trash.read_file("directorysizes", largest);
    std::map<std::string, CachedSize> sizes;
    if (!cache) {
        return sizes;
    }
    std::string_view rest = cache->bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            return {};  // the last line is cut short
        }
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) {
            return {};
        }
        const auto bytes = decimal(line.substr(0, first));
        const auto modified = decimal(line.substr(first + 1, second - first - 1));
        const auto name = percent_decoded(line.substr(second + 1));
        if (!bytes || !modified || !name || name->empty() || name->find('/') != std::string::npos) {
            return {};
        }
        sizes[*name] = {*bytes, static_cast<std::int64_t>(*modified)};
    }
    return sizes;
}

// Whether the cache's line for the item `name` still holds: taken when its info file had the time it has now.
bool holds(const CachedSize& cached, const std::optional<Folder>& info, const std::string& name) {
    const auto record = info ? info->status(name + std::string(info_suffix)) : std::nullopt;
    if (!record || !record->modified) {
        return false;
    }
    const auto seconds = std::chrono::floor<std::chrono::seconds>(record->modified->time_since_epoch()).count();
    return seconds == cached.info_modified;
}

// The items of a trash's files/ and the bytes of the regular files in them at any depth: zero when there is
// no files/, nothing when it cannot be listed. Links are never followed, and what cannot be read below the
// items adds nothing: the size is never shown, while the count must not fail for it. A folder item whose size
// the trash's size cache holds for its info file as it is now is not walked.
std::optional<Tally> tally(const Folder& trash) {
    const file_tree::FolderOpening files = trash.open_folder("files");
    if (!files.folder) {
        return files.outcome == file_tree::OpenOutcome::missing ? std::optional<Tally>(Tally{}) : std::nullopt;
    }
    Tally tally;
    const std::map<std::string, CachedSize> cache = cached_sizes(trash);
    const std::optional<Folder> info = cache.empty() ? std::nullopt : trash.open_folder("info").folder;
    // A folder item that the cache holds is counted at the cache's size and not entered.
    const auto enters_unless_cached = [&](const file_tree::WalkEntry& entry) {
        if (entry.depth != 0) {
            return true;
        }
        const auto cached = cache.find(std::string(entry.name));
        if (cached == cache.end() || !holds(cached->second, info, cached->first)) {
            return true;
        }
        tally.bytes = file_tree::add_bytes(tally.bytes, cached->second.bytes);
        return false;
    };
    const auto end = files.folder->walk(
        {.read_file_status = true, .unreadable = file_tree::Unreadable::pass_over, .enters = enters_unless_cached},
        [&tally](const file_tree::WalkEntry& entry) {
            if (entry.depth == 0) {
                ++tally.entries;
            }
            if (entry.status != nullptr) {
                tally.bytes = file_tree::add_bytes(tally.bytes, entry.status->size);
            }
            return true;
        });
    if (end != file_tree::WalkEnd::finished && end != file_tree::WalkEnd::incomplete) {
        return std::nullopt;
    }
    return tally;
}

// A program that puts an item in the trash writes its info file first and moves the item in right after: an
// info file written this recently may still be waiting for its item.
constexpr auto trashing_time = std::chrono::minutes{10};

// Removes the info files left without their item (by an emptying cut short, or by another program): they
// describe nothing, yet would stay for ever. False when one of them cannot be removed.
bool remove_orphaned_info(const Folder& info, const std::set<std::string>& items) {
    const auto names = info.names();
    if (!names) {
        return false;
    }
    const auto written_before = std::chrono::system_clock::now() - trashing_time;
    bool all_gone = true;
    for (const std::string& name : *names) {
        if (!name.ends_with(info_suffix) || items.contains(name.substr(0, name.size() - info_suffix.size()))) {
            continue;
        }
        const auto removal = info.remove_file(name, [&](const file_tree::EntryStatus& entry) {
            return entry.kind != file_tree::EntryKind::folder && entry.modified && *entry.modified < written_before;
        });
        if (removal == file_tree::RemoveOutcome::failed) {
            all_gone = false;
        }
    }
    return all_gone;
}

// Each item goes first and its info file only after it, so that no item is ever left without its record.
bool empty_trash(const Trash& trash) {
    const file_tree::FolderOpening files = trash.folder.open_folder("files");
    const bool no_files = files.outcome == file_tree::OpenOutcome::missing;
    const auto names = files.folder ? files.folder->names() : std::nullopt;
    if (!no_files && !names) {
        // A volume trash that cannot be listed was not counted either.
        return !trash.is_home;
    }
    const file_tree::FolderOpening info = trash.folder.open_folder("info");
    const bool no_info = info.outcome == file_tree::OpenOutcome::missing;
    // An info folder that is there but cannot be opened keeps its records, whether or not files/ held items; a
    // link in its place holds none of this trash's.
    bool all_gone = no_info || info.outcome == file_tree::OpenOutcome::not_folder || info.folder.has_value();
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        if (!files.folder->remove_tree(name)) {
            all_gone = false;
            continue;
        }
        if (no_info) {
            continue;
        }
        if (!info.folder ||
            info.folder->remove_file(name + std::string(info_suffix)) == file_tree::RemoveOutcome::failed) {
            all_gone = false;
        }
    }
    if (info.folder) {
        // Against the items there now: one that another program is putting in the trash keeps its record.
        const auto items = files.folder ? files.folder->names() : std::optional(std::vector<std::string>{});
        if (!items || !remove_orphaned_info(*info.folder, {items->begin(), items->end()})) {
            all_gone = false;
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
