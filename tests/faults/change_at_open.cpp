// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/change_at_open.h"

#include <atomic>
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

std::optional<ChangeAtOpen>& armed() {
    static std::optional<ChangeAtOpen> change;
    return change;
}

std::atomic<bool> busy{false};

// The C library's own function of that name.
template <class Function>
Function next(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof found);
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
    return got == 0 ? std::optional(bytes) : std::nullopt;
}

bool write_all(const char* path, int flags, const std::string& bytes) {
    const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | flags, 0644);
    if (descriptor < 0) {
        return false;
    }
    const bool written = ::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(descriptor) == 0 && written;
}

bool make_change(const ChangeAtOpen& change) {
    const char* path = change.path.c_str();
    if (change.kind == "fifo") {
        return ::rename(path, change.aside.c_str()) == 0 && ::mkfifo(path, 0644) == 0;
    }
    if (change.kind == "symlink") {
        return ::rename(path, change.aside.c_str()) == 0 && ::symlink(change.with.c_str(), path) == 0;
    }
    if (change.kind == "cut") {
        return ::truncate(path, static_cast<off_t>(std::strtoll(change.with.c_str(), nullptr, 10))) == 0;
    }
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

// Called before every open: makes the armed change when this is the first open of its file for reading.
void before_open(const char* name, int flags) {
    auto& change = armed();
    if (!change || name == nullptr || (flags & O_ACCMODE) != O_RDONLY || (flags & O_DIRECTORY) != 0 ||
        busy.exchange(true)) {
        return;
    }
    const fs::path opened(name);
    const bool same = opened.is_absolute() ? opened == change->path : opened.filename() == change->path.filename();
    if (same) {
        const ChangeAtOpen now = *change;
        change.reset();
        if (make_change(now)) {
            const std::string line = "changed\t" + now.path.string() + "\n";
            [[maybe_unused]] const auto written = write(STDOUT_FILENO, line.data(), line.size());
        }
    }
    busy = false;
}

int flags_of(const char* mode) {
    return std::strpbrk(mode, "wa+") != nullptr ? O_RDWR : O_RDONLY;
}

}  // namespace

void arm_change_at_open(ChangeAtOpen change) {
    armed() = std::move(change);
}

}  // namespace tarvelo::fault_tests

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
    TARVELO_MODE_OF(flags)
    before_open(file, flags);
    static const auto real = tarvelo::fault_tests::next<int (*)(const char*, int, ...)>("open");
    return real(file, flags, mode);
}

extern "C" int open64(const char* file, int flags, ...) {
    TARVELO_MODE_OF(flags)
    before_open(file, flags);
    static const auto real = tarvelo::fault_tests::next<int (*)(const char*, int, ...)>("open64");
    return real(file, flags, mode);
}

extern "C" int openat(int folder, const char* file, int flags, ...) {
    TARVELO_MODE_OF(flags)
    before_open(file, flags);
    static const auto real = tarvelo::fault_tests::next<int (*)(int, const char*, int, ...)>("openat");
    return real(folder, file, flags, mode);
}

extern "C" int openat64(int folder, const char* file, int flags, ...) {
    TARVELO_MODE_OF(flags)
    before_open(file, flags);
    static const auto real = tarvelo::fault_tests::next<int (*)(int, const char*, int, ...)>("openat64");
    return real(folder, file, flags, mode);
}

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
