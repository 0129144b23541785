// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/change_at_open.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelo::fault_tests {
namespace {

namespace fs = std::filesystem;

// Stands in front of the C library's calls that open, read and query files, and changes a file on
// disk at one chosen moment between them. Each arming function fills a slot; the hooks around the
// real calls compare every call with it, empty it and make the change, so one arming gives at most
// one change. The end-of-read change takes two steps: an open notes the file's identity, and a
// later read finds its end. The slots are function-local statics so that they are built on first
// use, even by a call made during start-up.
std::optional<ChangeAtOpen>& armed() {
    static std::optional<ChangeAtOpen> change;
    return change;
}

// The change at the end of a read, and the file (device, inode) that it waits on once that file is opened.
std::optional<ChangeAtOpen>& armed_at_end() {
    static std::optional<ChangeAtOpen> change;
    return change;
}
std::optional<std::pair<dev_t, ino_t>> watched;

std::optional<ChangeAtStatus>& armed_at_status() {
    static std::optional<ChangeAtStatus> change;
    return change;
}

// Set while a hook works. The changes themselves open and read files through the replacements
// below, and without this flag those calls would enter the hooks again. Calls from other threads
// in that time also pass through unexamined.
std::atomic<bool> busy{false};

// The C library's own function of that name.
template <class Function>
Function next(const char* name) {
    // RTLD_NEXT searches the objects after this one; a plain lookup could return the replacement
    // itself, which would then call itself without end.
    void* found = dlsym(RTLD_NEXT, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof found);
    // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
    // function pointer.
    std::memcpy(&function, &found, sizeof function);
    return function;
}

// The whole of a small file; nothing when it cannot be read.
std::optional<std::string> read_all(const char* path) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[1 << 16];
    ssize_t got = 0;
    while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    // The loop ends on 0 at the end of the file or on -1 for an error, and an error discards what
    // was read so far. An empty file gives an empty string, not nothing.
    return got == 0 ? std::optional(bytes) : std::nullopt;
}

// With O_TRUNC alone the file must already exist; with O_CREAT and O_EXCL it must not. A link at
// the path is refused instead of followed, and a short write counts as a failure.
bool write_all(const char* path, int flags, const std::string& bytes) {
    const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | flags, 0644);
    if (descriptor < 0) {
        return false;
    }
    const bool written = ::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // The close comes first in the condition so that the descriptor is released even after a
    // failed write.
    return ::close(descriptor) == 0 && written;
}

// Returns true only when every step worked, and false for an unknown kind. Steps are not undone:
// if the second one fails, the file stays moved aside.
bool make_change(const ChangeAtOpen& change) {
    const char* path = change.path.c_str();
    if (change.kind == "fifo") {
        // The open that triggered the change goes on afterwards and finds the FIFO, where a
        // blocking open for reading waits for a writer.
        return ::rename(path, change.aside.c_str()) == 0 && ::mkfifo(path, 0644) == 0;
    }
    if (change.kind == "symlink") {
        return ::rename(path, change.aside.c_str()) == 0 && ::symlink(change.with.c_str(), path) == 0;
    }
    if (change.kind == "folder-link") {
        // Without a link's target, the folder only moves aside.
        return ::rename(change.folder.c_str(), change.aside.c_str()) == 0 &&
               (change.with.empty() || ::symlink(change.with.c_str(), change.folder.c_str()) == 0);
    }
    if (change.kind == "cut") {
        // The size is decimal text: "100" leaves the first 100 bytes. A size beyond the end would
        // lengthen the file with zeros instead.
        return ::truncate(path, static_cast<off_t>(std::strtoll(change.with.c_str(), nullptr, 10))) == 0;
    }
    // The new bytes are read before anything is touched, so an unreadable source leaves the file
    // as it was.
    const auto bytes = read_all(change.with.c_str());
    if (!bytes) {
        return false;
    }
    if (change.kind == "rewrite") {
        // In place, as an editor that saves over the file it opened: the same file, new bytes.
        return write_all(path, O_TRUNC, *bytes);
    }
    if (change.kind == "renamed") {
        // Saved aside and renamed over, as most editors save: another file under the same name.
        return write_all(change.aside.c_str(), O_CREAT | O_EXCL, *bytes) && ::rename(change.aside.c_str(), path) == 0;
    }
    return false;
}

void print_changed(const fs::path& path) {
    const std::string line = "changed\t" + path.string() + "\n";
    // Written straight to the descriptor, past the stdio buffer, so the line is out even if the
    // process is killed right after.
    [[maybe_unused]] const auto written = write(STDOUT_FILENO, line.data(), line.size());
}

// An absolute name must match whole. A relative one is compared by its last part, since the hooks
// are not told its folder: "a.png" matches "/x/a.png", while "/y/a.png" does not.
bool same_name(const char* name, const fs::path& path) {
    const fs::path opened(name);
    return opened.is_absolute() ? opened == path : opened.filename() == path.filename();
}

// Called before every open: makes the armed change when this is the first open of its file for reading.
void before_open(const char* name, int flags) {
    auto& change = armed();
    // The busy flag is taken last, so that a call turned away by an earlier test does not leave it
    // set. Opens for writing and opens of folders do not count.
    if (!change || name == nullptr || (flags & O_ACCMODE) != O_RDONLY || (flags & O_DIRECTORY) != 0 ||
        busy.exchange(true)) {
        return;
    }
    if (same_name(name, change->path)) {
        // The copy is needed because the reset destroys the armed value. Emptying the slot first
        // also means that a failed change is not tried again.
        const ChangeAtOpen now = *change;
        change.reset();
        if (make_change(now)) {
            print_changed(now.path);
        }
    }
    busy = false;
}

// Called after every open: remembers which file the change at the end of a read waits on.
void after_open(const char* name, int flags, int descriptor) {
    const auto& change = armed_at_end();
    if (!change || watched || descriptor < 0 || name == nullptr || (flags & O_ACCMODE) != O_RDONLY ||
        (flags & O_DIRECTORY) != 0 || !same_name(name, change->path)) {
        return;
    }
    struct stat info {};
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        // Device and inode identify the file from a descriptor alone, which is all that a read
        // call has.
        watched = std::pair{info.st_dev, info.st_ino};
    }
}

// Called after every read: makes the change once the watched file answers that it has nothing left.
void after_read(int descriptor, ssize_t got) {
    auto& change = armed_at_end();
    struct stat info {};
    // Only an answer of 0 marks the end; a negative one is an error. As in before_open, the busy
    // flag must be the last test.
    if (got != 0 || !change || !watched || busy.exchange(true)) {
        return;
    }
    if (fstat(descriptor, &info) == 0 && std::pair{info.st_dev, info.st_ino} == *watched) {
        const ChangeAtOpen now = *change;
        change.reset();
        if (make_change(now)) {
            print_changed(now.path);
        }
    }
    busy = false;
}

// The path that a status read relative to a folder looks at.
std::optional<fs::path> resolved(int folder, const char* name) {
    // An empty name asks for the status of the descriptor itself, so there is no path to compare.
    if (name == nullptr || name[0] == '\0') {
        return std::nullopt;
    }
    if (name[0] == '/' || folder == AT_FDCWD) {
        return fs::absolute(name);
    }
    char target[4096];
    // The link under /proc names the folder behind the descriptor. readlink adds no terminating
    // zero, so the string is built below from the returned size.
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
    if (size <= 0) {
        return std::nullopt;
    }
    return fs::path(std::string(target, static_cast<std::size_t>(size))) / name;
}

bool save_again(const ChangeAtStatus& change) {
    const auto bytes = read_all(change.with.c_str());
    // "renamed" writes a new file at the aside path, which must not exist yet; otherwise the
    // existing file is overwritten in place.
    const fs::path& written = change.kind == "renamed" ? change.aside : change.path;
    if (!bytes || !write_all(written.c_str(), change.kind == "renamed" ? O_CREAT | O_EXCL : O_TRUNC, *bytes)) {
        return false;
    }
    const timespec stamp{static_cast<time_t>(change.seconds), 0};
    const timespec times[2] = {stamp, stamp};
    // The times are set before the rename, so the file already carries them when it appears under
    // the final name.
    return utimensat(AT_FDCWD, written.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 &&
           (change.kind != "renamed" || ::rename(change.aside.c_str(), change.path.c_str()) == 0);
}

// Called after every status read: saves the download again right after its first one.
void after_status(int folder, const char* name) {
    auto& change = armed_at_status();
    if (!change || busy.exchange(true)) {
        return;
    }
    // The paths are compared as written, with no links or ".." resolved, so the armed path must be
    // spelled as the process reaches it.
    if (const auto path = resolved(folder, name); path && *path == change->path) {
        const ChangeAtStatus now = *change;
        change.reset();
        if (save_again(now)) {
            print_changed(now.path);
        }
    }
    busy = false;
}

// Only tells reading from the rest: "rb" gives O_RDONLY, while "w", "a" and "r+" all give O_RDWR,
// which before_open ignores.
int flags_of(const char* mode) {
    return std::strpbrk(mode, "wa+") != nullptr ? O_RDWR : O_RDONLY;
}

}  // namespace

// Replaces a change that is still waiting in the slot.
void arm_change_at_open(ChangeAtOpen change) {
    armed() = std::move(change);
}

void arm_change_at_end_of_read(ChangeAtOpen change) {
    armed_at_end() = std::move(change);
}

void arm_change_at_status(ChangeAtStatus change) {
    armed_at_status() = std::move(change);
}

}  // namespace tarvelo::fault_tests

using tarvelo::fault_tests::after_open;
using tarvelo::fault_tests::after_read;
using tarvelo::fault_tests::after_status;
using tarvelo::fault_tests::before_open;

// The mode argument is read only when the flags ask for one, as the C library does.
#define TARVELO_MODE_OF(flags)                                        \
    mode_t mode = 0;                                                  \
    if (((flags)&O_CREAT) != 0 || ((flags)&O_TMPFILE) == O_TMPFILE) { \
        va_list arguments;                                            \
        va_start(arguments, flags);                                   \
        mode = static_cast<mode_t>(va_arg(arguments, int));           \
        va_end(arguments);                                            \
    }

extern "C" int open(const char* file, int flags, ...) {
    // Declares the local mode that the real call receives, 0 when nothing is created.
    TARVELO_MODE_OF(flags)
    before_open(file, flags);
    static const auto real = tarvelo::fault_tests::next<int (*)(const char*, int, ...)>("open");
    const int descriptor = real(file, flags, mode);
    // For a failed open this returns before any system call, so the caller still sees the real
    // call's errno.
    after_open(file, flags, descriptor);
    return descriptor;
}

// Code built for 64-bit file offsets calls this name instead, so both must be covered.
extern "C" int open64(const char* file, int flags, ...) {
    TARVELO_MODE_OF(flags)
    before_open(file, flags);
    static const auto real = tarvelo::fault_tests::next<int (*)(const char*, int, ...)>("open64");
    const int descriptor = real(file, flags, mode);
    after_open(file, flags, descriptor);
    return descriptor;
}

extern "C" int openat(int folder, const char* file, int flags, ...) {
    TARVELO_MODE_OF(flags)
    before_open(file, flags);
    static const auto real = tarvelo::fault_tests::next<int (*)(int, const char*, int, ...)>("openat");
    const int descriptor = real(folder, file, flags, mode);
    after_open(file, flags, descriptor);
    return descriptor;
}

extern "C" int openat64(int folder, const char* file, int flags, ...) {
    TARVELO_MODE_OF(flags)
    before_open(file, flags);
    static const auto real = tarvelo::fault_tests::next<int (*)(int, const char*, int, ...)>("openat64");
    const int descriptor = real(folder, file, flags, mode);
    after_open(file, flags, descriptor);
    return descriptor;
}

// Only the change before an open applies here: a stream's file is not noted for the change at the
// end of a read.
extern "C" FILE* fopen(const char* file, const char* mode) {
    before_open(file, tarvelo::fault_tests::flags_of(mode));
    static const auto real = tarvelo::fault_tests::next<FILE* (*)(const char*, const char*)>("fopen");
    return real(file, mode);
}

extern "C" FILE* fopen64(const char* file, const char* mode) {
    before_open(file, tarvelo::fault_tests::flags_of(mode));
    static const auto real = tarvelo::fault_tests::next<FILE* (*)(const char*, const char*)>("fopen64");
    return real(file, mode);
}

extern "C" ssize_t read(int descriptor, void* buffer, size_t size) {
    static const auto real = tarvelo::fault_tests::next<ssize_t (*)(int, void*, size_t)>("read");
    const ssize_t got = real(descriptor, buffer, size);
    // A read of zero bytes also returns 0 without being at the end of the file.
    if (size > 0) {
        // The hook's own calls may alter errno, which the caller needs when the read failed.
        const int saved = errno;
        after_read(descriptor, got);
        errno = saved;
    }
    return got;
}

extern "C" int fstatat(int folder, const char* file, struct stat* info, int flags) noexcept {
    static const auto real = tarvelo::fault_tests::next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    // The real call goes first, so the caller receives the state from before the change.
    const int result = real(folder, file, info, flags);
    const int saved = errno;
    after_status(folder, file);
    errno = saved;
    return result;
}

extern "C" int fstatat64(int folder, const char* file, struct stat64* info, int flags) noexcept {
    static const auto real = tarvelo::fault_tests::next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    const int result = real(folder, file, info, flags);
    const int saved = errno;
    after_status(folder, file);
    errno = saved;
    return result;
}
