// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_attributes_p.h"
#include "app/utils/fs/output_file.h"
#include "app/utils/fs/output_file_p.h"

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelo::output_file {
namespace {

// 0666 less the umask: the same permissions as any file this user creates, and what tells the attributes carried
// to it what the umask takes away (file_attributes_posix.cpp).
constexpr mode_t new_file_mode = 0666;

// Gives the unnamed file open on `file` the name `name` in `folder`: through /proc, which any user may do,
// or directly, which needs a privilege.
bool link_unnamed(int file, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(file);
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
#ifdef AT_EMPTY_PATH
    return linkat(file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
#else
    return false;
#endif
}

}  // namespace

bool is_refused_target(const std::filesystem::path&) {
    return false;  // every name is a name here
}

file_tree::NativeHandle create_unnamed_file(file_tree::FolderRef folder) {
#ifdef O_TMPFILE
    const int file = openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, new_file_mode);
    return file < 0 ? file_tree::NativeHandle{} : file_tree::NativeHandle(file);
#else
    (void)folder;
    return {};
#endif
}

NewFile create_named_file(file_tree::FolderRef folder, const std::filesystem::path&, const file_tree::Name& name) {
    const int file = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode);
    if (file < 0) {
        return {file_tree::NativeHandle{}, errno == EEXIST};
    }
    return {file_tree::NativeHandle(file), false};
}

bool PendingFile::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (!failed_ && size > 0) {
        const ssize_t written = ::write(file_tree::ref_of(file_), bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failed_ = true;
            break;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return !failed_;
}

void PendingFile::discard() {
    if (!file_) {
        return;
    }
    file_ = {};
    if (!temporary_.empty()) {
        unlinkat(file_tree::ref_of(folder_.native_), temporary_.c_str(), 0);
        temporary_.clear();
    }
}

std::optional<file_tree::FileIdentity> PendingFile::commit() {
    const int file = file_tree::ref_of(file_);
    const int folder = file_tree::ref_of(folder_.native_);
    struct stat status {};
    if (!file_ || failed_ || fsync(file) != 0 || fstat(file, &status) != 0) {
        discard();
        return std::nullopt;
    }
    // An unnamed file gets a temporary name first: a link cannot replace an entry, a rename can.
    for (int attempt = 0; temporary_.empty() && attempt < 16; ++attempt) {
        file_tree::Name name = temporary_name();
        if (link_unnamed(file, folder, name)) {
            temporary_ = std::move(name);
        } else if (errno != EEXIST) {
            break;
        }
    }
    const std::string target_name = target_.filename().native();
    if (temporary_.empty() || renameat(folder, temporary_.c_str(), folder, target_name.c_str()) != 0) {
        discard();
        return std::nullopt;
    }
    temporary_.clear();  // it is the target's now
    // The old times only now: under its temporary name, a file written long ago is what another run's sweep
    // takes for a leftover of a killed run, while this one is still about to rename it.
    if (!times_.times.empty() && (!file_tree::carry_last(file, times_) || fsync(file) != 0)) {
        carried_all_ = false;
    }
    file_ = {};
    if (fsync(folder) != 0) {
        return std::nullopt;
    }
    return file_tree::FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                                   0};
}

}  // namespace tarvelo::output_file
