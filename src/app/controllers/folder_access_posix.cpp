/*
 * Works through folder descriptors: an open Folder owns one, and status reads, deletions, listings
 * and walks name entries relative to it, so a path that is renamed or replaced later does not
 * redirect them. A walk goes depth first, opening a descriptor for each subfolder and handing it
 * to a directory stream; the first failure, or a visitor that answers false, unwinds through every
 * level. Moving a Folder hands its descriptor on, with -1 marking the one left empty.
 */
#include "app/controllers/folder_access.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/utils/posix_tree.h"

namespace tarvelo::folder_access {
namespace {

using posix_tree::DirStream;
using posix_tree::is_dot_or_dot_dot;
using posix_tree::read_names;

constexpr int directory_flags = posix_tree::FOLDER_FLAGS;

// Seconds and nanoseconds are added before the cast because the clock's tick may be coarser than a
// nanosecond. With microsecond ticks, 5 s and 1,999 ns become 5.000001 s: the rest is cut off, not
// rounded.
std::chrono::system_clock::time_point modification_time(const struct stat& info) {
    using namespace std::chrono;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec)));
}

EntryStatus entry_status(const struct stat& info) {
    EntryKind kind = EntryKind::other;
    if (S_ISREG(info.st_mode)) {
        kind = EntryKind::file;
    } else if (S_ISDIR(info.st_mode)) {
        kind = EntryKind::folder;
    }
    return {kind, modification_time(info), static_cast<std::uintmax_t>(info.st_size)};
}

// Owns `descriptor` from the call on, whatever the outcome. Each level keeps its stream open while
// it recurses, so a tree deep enough to use up the process's descriptors ends in `failed`.
WalkEnd walk_open_folder(int descriptor, const FileVisitor& visit) {
    DirStream dir(fdopendir(descriptor));
    if (!dir) {
        // fdopendir takes the descriptor over only when it succeeds, so here it still has to be
        // closed.
        close(descriptor);
        return WalkEnd::failed;
    }
    // Borrowed from the stream, which closes it; it must not be closed separately.
    const int parent = dirfd(dir.get());
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // has to be zero before each call.
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (is_dot_or_dot_dot(entry->d_name)) {
            errno = 0;
            continue;
        }
        // The listing's type hint spares a status read for folders and links; only files need their time.
        const unsigned char hint = entry->d_type;
        if (hint == DT_DIR) {
            // If a link has replaced the folder since it was listed, O_NOFOLLOW makes the open
            // fail, which ends the walk instead of leading it elsewhere.
            const int child = openat(parent, entry->d_name, directory_flags | O_NOFOLLOW);
            if (child < 0) {
                return WalkEnd::failed;
            }
            if (const WalkEnd end = walk_open_folder(child, visit); end != WalkEnd::finished) {
                return end;
            }
        } else if (hint == DT_REG || hint == DT_UNKNOWN) {
            // Some file systems give no type hint, so this status read also has to sort out
            // folders. Links and special files with a known hint match neither branch and are
            // skipped.
            struct stat info {};
            if (fstatat(parent, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                return WalkEnd::failed;
            }
            if (S_ISDIR(info.st_mode)) {
                const int child = openat(parent, entry->d_name, directory_flags | O_NOFOLLOW);
                if (child < 0) {
                    return WalkEnd::failed;
                }
                if (const WalkEnd end = walk_open_folder(child, visit); end != WalkEnd::finished) {
                    return end;
                }
            } else if (S_ISREG(info.st_mode) && !visit(entry_status(info))) {
                return WalkEnd::stopped;
            }
        }
        // The visitor and the calls above may leave errno set; without this reset a complete
        // listing could end as `failed`.
        errno = 0;
    }
    return errno == 0 ? WalkEnd::finished : WalkEnd::failed;
}

}  // namespace

std::optional<Folder> Folder::open(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), directory_flags);
    if (descriptor < 0) {
        return std::nullopt;
    }
    return Folder(path, descriptor);
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    // A self-move would otherwise close the descriptor that it is about to keep.
    if (this != &other) {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

Folder::~Folder() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

std::optional<std::vector<Name>> Folder::names() const {
    // A fresh descriptor for the stream: rewinding a shared one would be seen by later *at calls' users.
    const int listing = openat(descriptor_, ".", directory_flags);
    if (listing < 0) {
        return std::nullopt;
    }
    return read_names(listing);
}

std::optional<EntryStatus> Folder::status(const Name& name) const {
    struct stat info {};
    // Flag 0 follows links, so a link to a folder is reported as a folder, with its target's time
    // and size.
    if (fstatat(descriptor_, name.c_str(), &info, 0) != 0) {
        return std::nullopt;
    }
    return entry_status(info);
}

RemoveOutcome Folder::remove_file(const Name& name) const {
    if (unlinkat(descriptor_, name.c_str(), 0) == 0) {
        return RemoveOutcome::removed;
    }
    // An entry that is already gone is told apart from one that could not be deleted.
    return errno == ENOENT ? RemoveOutcome::missing : RemoveOutcome::failed;
}

void Folder::remove_tree(const Name& name) const {
    const int child = openat(descriptor_, name.c_str(), directory_flags | O_NOFOLLOW);
    if (child < 0) {
        unlinkat(descriptor_, name.c_str(), 0);  // a link (to a folder, or swapped in) goes as itself
        return;
    }
    posix_tree::remove_contents(child);  // what cannot be deleted stays, unreported
    close(child);
    // Removes only an empty folder, so anything that remove_contents left behind keeps this folder
    // as well.
    unlinkat(descriptor_, name.c_str(), AT_REMOVEDIR);
}

WalkEnd Folder::walk_files(const Name& name, const FileVisitor& visit) const {
    // Unlike the subfolders met during the walk, the starting folder may be a link, so O_NOFOLLOW
    // is not added.
    const int child = openat(descriptor_, name.c_str(), directory_flags);
    if (child < 0) {
        return WalkEnd::failed;
    }
    return walk_open_folder(child, visit);
}

}  // namespace tarvelo::folder_access
