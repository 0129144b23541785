#include "app/utils/trash_freedesktop.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

#include "app/utils/home_folder.h"
#include "app/utils/posix_tree.h"
#include "app/utils/trash.h"

namespace tarvelo::trash {
namespace {

namespace fs = std::filesystem;
using posix_tree::DirStream;
using posix_tree::FOLDER_FLAGS;

// A volume's top is only looked into by name, which needs no right to list it.
#ifdef O_PATH
constexpr int TOP_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int TOP_FLAGS = FOLDER_FLAGS;
#endif

// An open descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

struct Trash {
    Descriptor folder;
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
            found.trashes.push_back({std::move(folder), is_home});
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
    bool listed = true;  // false when the folder's own listing could not be read to its end
};

Tally tally(int descriptor);

// Bytes of the regular files in one entry, at any depth. Links are never followed, and what cannot be read
// adds nothing: the size is never shown, while the count must not fail for it.
std::uintmax_t entry_bytes(int parent, const char* name, unsigned char hint) {
    // The listing's type hint spares a status read for folders and for what is no file.
    if (hint != DT_DIR && hint != DT_REG && hint != DT_UNKNOWN) {
        return 0;
    }
    if (hint != DT_DIR) {
        struct stat info {};
        if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return 0;
        }
        if (S_ISREG(info.st_mode)) {
            return static_cast<std::uintmax_t>(info.st_size);
        }
        if (!S_ISDIR(info.st_mode)) {
            return 0;
        }
    }
    const int child = openat(parent, name, FOLDER_FLAGS | O_NOFOLLOW);
    return child < 0 ? 0 : tally(child).bytes;
}

// Counts the entries of the folder open on `descriptor`, which it takes over, and sums their bytes.
Tally tally(int descriptor) {
    Tally tally;
    const DirStream dir(fdopendir(descriptor));
    if (!dir) {
        close(descriptor);
        tally.listed = false;
        return tally;
    }
    const int parent = dirfd(dir.get());
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (!posix_tree::is_dot_or_dot_dot(entry->d_name)) {
            ++tally.entries;
            tally.bytes += entry_bytes(parent, entry->d_name, entry->d_type);
        }
        errno = 0;
    }
    tally.listed = errno == 0;
    return tally;
}

// A trash's files/ with its listing: an empty listing when there is no files/, none when it cannot be listed.
struct Items {
    Descriptor files;
    std::optional<std::vector<std::string>> names;
};

Items list_items(int trash_folder) {
    Items items{Descriptor(openat(trash_folder, "files", FOLDER_FLAGS | O_NOFOLLOW)), std::nullopt};
    if (!items.files) {
        if (errno == ENOENT) {
            items.names.emplace();
        }
        return items;
    }
    if (const int listing = dup(items.files.get()); listing >= 0) {
        items.names = posix_tree::read_names(listing);
    }
    return items;
}

// Each item goes first and its info file only after it, so that no item is ever left without its record.
bool empty_trash(const Trash& trash) {
    const int folder = trash.folder.get();
    const auto [files, names] = list_items(folder);
    if (!names) {
        // A volume trash that cannot be listed was not counted either.
        return !trash.is_home;
    }
    bool all_gone = true;
    if (!names->empty()) {
        const Descriptor info(openat(folder, "info", FOLDER_FLAGS | O_NOFOLLOW));
        const bool no_info = !info && errno == ENOENT;
        for (const std::string& name : *names) {
            if (!posix_tree::remove_entry(files.get(), name.c_str())) {
                all_gone = false;
                continue;
            }
            if (no_info) {
                continue;
            }
            const std::string info_name = name + ".trashinfo";
            if (!info || (unlinkat(info.get(), info_name.c_str(), 0) != 0 && errno != ENOENT)) {
                all_gone = false;
            }
        }
    }
    if (unlinkat(folder, "directorysizes", 0) != 0 && errno != ENOENT) {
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
        const int files = openat(trash.folder.get(), "files", FOLDER_FLAGS | O_NOFOLLOW);
        if (files < 0 && errno == ENOENT) {
            continue;
        }
        const Tally found_here = files < 0 ? Tally{0, 0, false} : tally(files);
        if (!found_here.listed) {
            if (trash.is_home) {
                return std::nullopt;
            }
            continue;  // a volume trash that cannot be read holds nothing that could be emptied
        }
        items += found_here.entries;
        bytes += found_here.bytes;
    }
    return std::pair{items, static_cast<std::int64_t>(bytes)};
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
