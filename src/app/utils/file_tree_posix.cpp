// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/file_tree.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "app/utils/descriptor.h"

namespace tarvelo::file_tree {
namespace {

using std::chrono::system_clock;

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Folders this near the top of a walk keep their descriptors open; deeper ones give theirs up while their
// subfolders are worked on and are found again through "..", checked to be the same folder, so that any
// depth costs a bounded number of descriptors.
constexpr std::size_t open_levels = 64;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The clock counts in a signed 64-bit number of its ticks (nanoseconds here: years 1677 to 2262); a file time
// outside that has no value rather than a wrapped one.
std::optional<system_clock::time_point> clock_time(const timespec& time) {
    using namespace std::chrono;
    using Ticks = system_clock::duration;
    constexpr auto latest = duration_cast<seconds>(Ticks::max()).count() - 1;
    constexpr auto earliest = duration_cast<seconds>(Ticks::min()).count() + 1;
    if (time.tv_sec > latest || time.tv_sec < earliest) {
        return std::nullopt;
    }
    return system_clock::time_point(duration_cast<Ticks>(seconds(time.tv_sec)) +
                                    duration_cast<Ticks>(nanoseconds(time.tv_nsec)));
}

EntryStatus status_from(const struct stat& info) {
    EntryKind kind = EntryKind::other;
    if (S_ISREG(info.st_mode)) {
        kind = EntryKind::file;
    } else if (S_ISDIR(info.st_mode)) {
        kind = EntryKind::folder;
    }
    return {kind, clock_time(info.st_mtim), clock_time(info.st_ctim), static_cast<std::uintmax_t>(info.st_size),
            FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), 0}};
}

// Whether two status reads of one descriptor show the same file, unchanged: same identity, size, and
// modification and change times to the nanosecond.
bool same_file_unchanged(const struct stat& before, const struct stat& after) {
    return before.st_dev == after.st_dev && before.st_ino == after.st_ino && before.st_size == after.st_size &&
           before.st_mtim.tv_sec == after.st_mtim.tv_sec && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec &&
           before.st_ctim.tv_sec == after.st_ctim.tv_sec && before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

// Reads exactly `size` bytes; false on an error or when the file ends sooner.
bool read_exactly(int file, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = read(file, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// True when the file has nothing left to read.
bool at_end(int file) {
    char extra = 0;
    ssize_t got = 0;
    do {
        got = read(file, &extra, 1);
    } while (got < 0 && errno == EINTR);
    return got == 0;
}

// Where a folder lies: its file system and, where the system tells it, the mount it was reached through,
// so that a folder bound inside the tree from elsewhere on the same file system counts as another one too.
struct Place {
    std::uint64_t device = 0;
    std::uint64_t mount = 0;
    std::uint64_t inode = 0;
    bool is_folder = false;
    bool same_mount(const Place& other) const { return device == other.device && mount == other.mount; }
};

// The place of the entry `name` of the folder open on `folder` (of that folder itself when `name` is empty),
// not following a link.
std::optional<Place> place_of(int folder, const char* name) {
#ifdef STATX_MNT_ID
    struct statx info {};
    const int flags = AT_SYMLINK_NOFOLLOW | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (statx(folder, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) != 0) {
        return std::nullopt;
    }
    const std::uint64_t mount = (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0;
    return Place{makedev(info.stx_dev_major, info.stx_dev_minor), mount, info.stx_ino, S_ISDIR(info.stx_mode)};
#else
    struct stat info {};
    const int result = name[0] == '\0' ? fstat(folder, &info) : fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW);
    if (result != 0) {
        return std::nullopt;
    }
    return Place{info.st_dev, 0, info.st_ino, S_ISDIR(info.st_mode)};
#endif
}

struct Listed {
    std::string name;
    unsigned char type;  // the listing's hint, DT_UNKNOWN where the file system gives none
};

// Reads the rest of a listing; false when it could not be read to its end.
bool read_listing(DIR* dir, std::vector<Listed>& entries) {
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!is_dot_or_dot_dot(entry->d_name)) {
            entries.push_back({entry->d_name, entry->d_type});
        }
        errno = 0;
    }
    return errno == 0;
}

// The folders from a walk's top down to the one being worked on, each with its whole listing read at once
// and a place in it. Subfolders are opened relative to their parent and never through a link, and only on
// the top's file system unless `other_file_systems` lets them be entered.
class Traversal {
public:
    enum class Entered { yes, not_folder, other_device, refused };

    // Starts at the folder open on `descriptor`, which it takes over; `prefix` is its path with a trailing
    // separator, or empty; `name` is its name in its parent. Refused when the folder cannot be read to its end.
    Entered start(int descriptor, std::string prefix, std::string name = {},
                  OtherFileSystems other_file_systems = OtherFileSystems::pass_over) {
        prefix_ = std::move(prefix);
        other_file_systems_ = other_file_systems;
        return push(descriptor, std::move(name), Unreadable::fail);
    }

    // Opens the entry `name` of the innermost folder as a folder and makes it the innermost one.
    Entered enter(const char* name, Unreadable unreadable) {
        const int child = openat(folder(), name, folder_flags | O_NOFOLLOW);
        if (child < 0) {
            if (errno == ELOOP || errno == ENOTDIR) {
                return Entered::not_folder;
            }
            // A folder the user may not read, or one gone since the listing, hides nothing a later walk sees.
            missed_a_folder_ = missed_a_folder_ || (errno != EACCES && errno != EPERM && errno != ENOENT);
            return Entered::refused;
        }
        return push(child, name, unreadable);
    }

    // True once a folder below the top could not be read for a fault (an I/O error, no descriptors left): what
    // it holds is unknown, and may show in a later walk.
    bool missed_a_folder() const { return missed_a_folder_; }

    // Goes back from the innermost folder to its parent; false when the parent cannot be found again, which
    // ends the traversal.
    bool leave() {
        Frame& child = stack_.back();
        if (stack_.size() >= 2) {
            Frame& parent = stack_[stack_.size() - 2];
            if (!parent.stream && parent.reopened.get() < 0) {
                Descriptor found(openat(child.descriptor(), "..", folder_flags | O_NOFOLLOW));
                const auto place = found.get() < 0 ? std::nullopt : place_of(found.get(), "");
                if (!place || !place->same_mount(parent.place) || place->inode != parent.place.inode) {
                    stack_.clear();
                    return false;
                }
                parent.reopened = std::move(found);
            }
        }
        prefix_.resize(child.prefix_length);
        stack_.pop_back();
        return true;
    }

    // The next entry of the innermost folder, or null when its listing is done.
    const Listed* next() {
        Frame& frame = stack_.back();
        return frame.next < frame.entries.size() ? &frame.entries[frame.next++] : nullptr;
    }

    std::size_t depth() const { return stack_.size(); }
    int folder() const { return stack_.back().descriptor(); }
    const std::string& folder_name() const { return stack_.back().name; }
    std::string_view prefix() const { return prefix_; }

private:
    struct Frame {
        DirStream stream;     // holds the descriptor while the folder is among the open levels
        Descriptor reopened;  // or the one found again through ".."
        Place place;
        std::vector<Listed> entries;
        std::size_t next = 0;
        std::size_t prefix_length = 0;  // of the prefix before this folder's name was added
        std::string name;               // in its parent

        int descriptor() const { return stream ? dirfd(stream.get()) : reopened.get(); }
    };

    Entered push(int descriptor, std::string name, Unreadable unreadable) {
        const auto place = place_of(descriptor, "");
        if (!place) {
            close(descriptor);
            missed_a_folder_ = true;
            return Entered::refused;
        }
        if (!stack_.empty() && other_file_systems_ == OtherFileSystems::pass_over &&
            !place->same_mount(stack_.front().place)) {
            close(descriptor);
            return Entered::other_device;
        }
        DirStream stream(fdopendir(descriptor));
        if (!stream) {
            close(descriptor);
            missed_a_folder_ = true;
            return Entered::refused;
        }
        Frame frame;
        if (!read_listing(stream.get(), frame.entries)) {
            missed_a_folder_ = true;
            if (unreadable == Unreadable::fail) {
                return Entered::refused;
            }
        }
        if (stack_.size() > open_levels) {
            stack_.back().stream.reset();
            stack_.back().reopened = Descriptor{};
        }
        frame.stream = std::move(stream);
        frame.place = *place;
        frame.prefix_length = prefix_.size();
        if (!stack_.empty()) {
            prefix_.append(name).push_back('/');
        }
        frame.name = std::move(name);
        stack_.push_back(std::move(frame));
        return Entered::yes;
    }

    std::vector<Frame> stack_;
    std::string prefix_;
    OtherFileSystems other_file_systems_ = OtherFileSystems::pass_over;
    bool missed_a_folder_ = false;
};

EntryKind kind_from_hint(unsigned char type) {
    if (type == DT_DIR) {
        return EntryKind::folder;
    }
    return type == DT_REG ? EntryKind::file : EntryKind::other;
}

WalkEnd run_walk(Traversal& traversal, const WalkRules& rules, const WalkVisitor& visit) {
    const bool fail = rules.unreadable == Unreadable::fail;
    EntryStatus status;
    bool missed_an_entry = false;  // one whose kind could not be read, so that it was never looked into
    while (traversal.depth() > 0) {
        const Listed* entry = traversal.next();
        if (entry == nullptr) {
            if (!traversal.leave()) {
                return WalkEnd::failed;
            }
            continue;
        }
        const char* name = entry->name.c_str();
        // The listing's hint spares a status read for folders and links; files need one only when asked.
        EntryKind kind = kind_from_hint(entry->type);
        const EntryStatus* file_status = nullptr;
        if (entry->type == DT_UNKNOWN || (rules.read_file_status && entry->type == DT_REG)) {
            struct stat info {};
            if (fstatat(traversal.folder(), name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                status = status_from(info);
                kind = status.kind;
                file_status = rules.read_file_status && kind == EntryKind::file ? &status : nullptr;
            } else if (fail) {
                return WalkEnd::failed;
            } else {
                missed_an_entry = missed_an_entry || (entry->type == DT_UNKNOWN && errno != ENOENT);
            }
        }
        if (!visit(WalkEntry{traversal.prefix(), entry->name, kind, file_status, traversal.depth() - 1})) {
            return WalkEnd::stopped;
        }
        if (kind == EntryKind::folder) {
            const auto entered = traversal.enter(name, rules.unreadable);
            if (fail && (entered == Traversal::Entered::refused || entered == Traversal::Entered::not_folder)) {
                return WalkEnd::failed;  // swapped or unreadable since the listing: the tree cannot be vouched for
            }
        }
    }
    return missed_an_entry || traversal.missed_a_folder() ? WalkEnd::incomplete : WalkEnd::finished;
}

// Walks from the folder open on `descriptor`, which it takes over.
WalkEnd walk_from(int descriptor, std::string prefix, const WalkRules& rules, const WalkVisitor& visit) {
    Traversal traversal;
    if (traversal.start(descriptor, std::move(prefix), {}, rules.other_file_systems) != Traversal::Entered::yes) {
        return WalkEnd::failed;
    }
    return run_walk(traversal, rules, visit);
}

// Deletes an entry of the innermost folder that the listing showed as no folder, after asking `may_remove`
// about its own status; one that turns out to be a folder is entered instead.
void remove_non_folder(Traversal& traversal, const char* name, const RemovalRule& may_remove) {
    const int folder = traversal.folder();
    if (may_remove) {
        struct stat info {};
        if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return;  // gone already, or unreadable: kept
        }
        if (S_ISDIR(info.st_mode)) {
            traversal.enter(name, Unreadable::pass_over);
            return;
        }
        if (!may_remove(status_from(info))) {
            return;
        }
    }
    if (unlinkat(folder, name, 0) != 0 && (errno == EISDIR || errno == EPERM)) {
        traversal.enter(name, Unreadable::pass_over);
    }
}

// Removes the tree that the traversal starts at, deepest entries first; each folder is removed on the way
// back up only if it is empty by then. True when the top is gone.
bool remove_traversed(Traversal& traversal, int parent, const RemovalRule& may_remove) {
    while (true) {
        const Listed* entry = traversal.next();
        if (entry == nullptr) {
            const std::string name = traversal.folder_name();
            const bool is_top = traversal.depth() == 1;
            if (!traversal.leave()) {
                return false;
            }
            const int folder = is_top ? parent : traversal.folder();
            const bool gone = unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
            if (is_top) {
                return gone;
            }
            continue;
        }
        // A folder is entered whether or not its parent lets it be unlinked (a read-only folder's
        // subfolders may still be emptied).
        if (entry->type == DT_DIR || entry->type == DT_UNKNOWN) {
            if (traversal.enter(entry->name.c_str(), Unreadable::pass_over) != Traversal::Entered::not_folder) {
                continue;  // entered, or kept: another file system or unreadable
            }
        }
        remove_non_folder(traversal, entry->name.c_str(), may_remove);
    }
}

}  // namespace

FolderOpening Folder::open(const std::filesystem::path& path) {
    if (path.empty()) {
        return {OpenOutcome::missing, std::nullopt};
    }
    int descriptor = ::open(path.c_str(), folder_flags);
#ifdef O_PATH
    if (descriptor < 0 && errno == EACCES) {
        // Searchable but not readable: its entries can still be reached by name.
        descriptor = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
#endif
    if (descriptor < 0) {
        return {errno == ENOENT ? OpenOutcome::missing : OpenOutcome::refused, std::nullopt};
    }
    return {OpenOutcome::opened, Folder(descriptor)};
}

Folder::Folder(Folder&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (native_ >= 0) {
            close(descriptor_of(native_));
        }
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

Folder::~Folder() {
    if (native_ >= 0) {
        close(descriptor_of(native_));
    }
}

FolderOpening Folder::open_folder(const Name& name) const {
    const int descriptor = openat(descriptor_of(native_), name.c_str(), folder_flags | O_NOFOLLOW);
    if (descriptor < 0) {
        return {errno == ENOENT ? OpenOutcome::missing : OpenOutcome::refused, std::nullopt};
    }
    return {OpenOutcome::opened, Folder(descriptor)};
}

FolderOpening Folder::open_parent() const {
    int descriptor = openat(descriptor_of(native_), "..", folder_flags);
#ifdef O_PATH
    if (descriptor < 0 && errno == EACCES) {
        descriptor =
            openat(descriptor_of(native_), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);  // to tell it, not to list it
    }
#endif
    if (descriptor < 0) {
        return {errno == ENOENT ? OpenOutcome::missing : OpenOutcome::refused, std::nullopt};
    }
    return {OpenOutcome::opened, Folder(descriptor)};
}

bool Folder::shares_mount_with(const Folder& other) const {
    const auto own = place_of(descriptor_of(native_), "");
    const auto others = place_of(descriptor_of(other.native_), "");
    return own && others && own->same_mount(*others);
}

std::optional<EntryStatus> Folder::status() const {
    struct stat info {};
    if (fstat(descriptor_of(native_), &info) != 0) {
        return std::nullopt;
    }
    return status_from(info);
}

std::optional<FolderOwner> Folder::owner() const {
    struct stat info {};
    if (fstat(descriptor_of(native_), &info) != 0) {
        return std::nullopt;
    }
    return FolderOwner{static_cast<std::uint64_t>(info.st_uid), (info.st_mode & S_ISVTX) != 0};
}

std::optional<FileContents> Folder::read_file(const Name& name, std::uintmax_t largest, const HeadCheck& head) const {
    // Not blocking: a FIFO or device swapped in under the name would otherwise hold the open or the reads.
    const Descriptor file(
        openat(descriptor_of(native_), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat before {};
    if (!file || fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode) ||
        static_cast<std::uintmax_t>(before.st_size) > largest) {
        return std::nullopt;
    }
    const int flags = fcntl(file.get(), F_GETFL);
    if (flags < 0 || fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::nullopt;
    }
    posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // The head first, into a buffer of its own size: a file that the check refuses costs no more than that.
    const auto size = static_cast<std::size_t>(before.st_size);
    FileContents contents;
    contents.bytes.resize(std::min(size, head.size));
    if (!read_exactly(file.get(), contents.bytes.data(), contents.bytes.size()) ||
        (head.accepts && !head.accepts(contents.bytes))) {
        return std::nullopt;
    }
    const std::size_t head_length = contents.bytes.size();
    contents.bytes.resize(size);
    // A file cut short, grown or rewritten while it was read is not the file that its status describes.
    struct stat after {};
    if (!read_exactly(file.get(), contents.bytes.data() + head_length, size - head_length) || !at_end(file.get()) ||
        fstat(file.get(), &after) != 0 || !same_file_unchanged(before, after)) {
        return std::nullopt;
    }
    contents.status = status_from(after);
    return contents;
}

std::optional<std::vector<Name>> Folder::names() const {
    // A fresh descriptor for the stream: reading through the shared one would move its position.
    const int listing = openat(descriptor_of(native_), ".", folder_flags);
    if (listing < 0) {
        return std::nullopt;
    }
    const DirStream dir(fdopendir(listing));
    if (!dir) {
        close(listing);
        return std::nullopt;
    }
    std::vector<Listed> entries;
    if (!read_listing(dir.get(), entries)) {
        return std::nullopt;
    }
    std::vector<Name> names;
    names.reserve(entries.size());
    for (Listed& entry : entries) {
        names.push_back(std::move(entry.name));
    }
    return names;
}

std::optional<EntryStatus> Folder::status(const Name& name) const {
    struct stat info {};
    if (fstatat(descriptor_of(native_), name.c_str(), &info, 0) != 0) {
        return std::nullopt;
    }
    return status_from(info);
}

RemoveOutcome Folder::remove_file(const Name& name, const RemovalRule& may_remove) const {
    const int folder = descriptor_of(native_);
    if (may_remove) {
        // Judged from the entry's own status right before the unlink, relative to this very folder.
        struct stat info {};
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno == ENOENT ? RemoveOutcome::missing : RemoveOutcome::failed;
        }
        if (!may_remove(status_from(info))) {
            return RemoveOutcome::kept;
        }
        if (S_ISDIR(info.st_mode)) {
            return RemoveOutcome::failed;
        }
    }
    if (unlinkat(folder, name.c_str(), 0) == 0) {
        return RemoveOutcome::removed;
    }
    return errno == ENOENT ? RemoveOutcome::missing : RemoveOutcome::failed;
}

bool Folder::remove_tree(const Name& name, const RemovalRule& may_remove) const {
    const int parent = descriptor_of(native_);
    const int child = openat(parent, name.c_str(), folder_flags | O_NOFOLLOW);
    if (child < 0) {
        if (errno == ENOENT) {
            return true;
        }
        if (errno != ELOOP && errno != ENOTDIR) {
            return false;
        }
        // A link (to a folder, or swapped in) or a file goes as itself.
        struct stat info {};
        if (may_remove &&
            (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !may_remove(status_from(info)))) {
            return false;
        }
        return unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
    }
    const auto own = place_of(parent, "");
    const auto entry = place_of(child, "");
    if (!own || !entry || !entry->same_mount(*own)) {
        close(child);  // another file system mounted here is left alone
        return false;
    }
    Traversal traversal;
    if (traversal.start(child, {}, name) != Traversal::Entered::yes) {
        return false;
    }
    return remove_traversed(traversal, parent, may_remove);
}

WalkEnd Folder::walk(const Name& name, const WalkRules& rules, const WalkVisitor& visit) const {
    // A folder of another file system standing here is walked only when the rules enter other file systems;
    // a link to a folder is followed.
    const int parent = descriptor_of(native_);
    const auto own = place_of(parent, "");
    const auto entry = place_of(parent, name.c_str());
    const bool other_file_system = entry && entry->is_folder && own && !entry->same_mount(*own);
    if (!own || !entry || (other_file_system && rules.other_file_systems == OtherFileSystems::pass_over)) {
        return WalkEnd::failed;
    }
    const int child = openat(parent, name.c_str(), folder_flags);
    return child < 0 ? WalkEnd::failed : walk_from(child, {}, rules, visit);
}

WalkEnd Folder::walk(const WalkRules& rules, const WalkVisitor& visit) const {
    const int descriptor = openat(descriptor_of(native_), ".", folder_flags);
    return descriptor < 0 ? WalkEnd::failed : walk_from(descriptor, {}, rules, visit);
}

bool create_folders(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return !error && std::filesystem::is_directory(path, error);
}

WalkEnd walk(const std::filesystem::path& top, const WalkRules& rules, const WalkVisitor& visit) {
    const int descriptor = open(top.c_str(), folder_flags);
    if (descriptor < 0) {
        return WalkEnd::failed;
    }
    return walk_from(descriptor, entry_prefix(top), rules, visit);
}

}  // namespace tarvelo::file_tree
