// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/output_file.h"
#include "app/utils/output_file_p.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelo::output_file {
namespace {

// Builds the output on POSIX calls: a temporary file is created exclusively, filled through its
// descriptor, synced, closed and renamed over the target. A failed write sticks in failed_, so
// commit discards the file. The rename itself is made durable by a later sync_folder.
FileIdentity identity_from(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return identity_from(status);
}

std::FILE* open_for_reading(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "rbe");
}

NewFile create_new_file(const std::filesystem::path& path) {
    // 0666 less the umask: the same permissions as any file this user creates.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // errno means something only after a failed open, hence the descriptor test first.
    return {descriptor, descriptor < 0 && errno == EEXIST};
}

void drop_new_file(int descriptor, const std::filesystem::path& path) {
    ::close(descriptor);
    ::unlink(path.c_str());
}

bool PendingFile::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (!failed_ && size > 0) {
        const ssize_t written = ::write(descriptor_, bytes, size);
        // A signal came before any byte was taken, so the same range is tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failed_ = true;
            break;
        }
        // A write may be partial: if 4096 of 10000 bytes go out, the next pass offers the other
        // 5904.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return !failed_;
}

std::optional<FileIdentity> PendingFile::commit() {
    struct stat status {};
    // The identity is taken while the descriptor is open; a rename keeps the inode, so it still
    // holds at the target.
    if (descriptor_ < 0 || failed_ || ::fsync(descriptor_) != 0 || ::fstat(descriptor_, &status) != 0) {
        discard();
        return std::nullopt;
    }
    // Cleared before closing, so nothing later closes a number the system may have reused.
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ::unlink(temporary_.c_str());
        return std::nullopt;
    }
    return identity_from(status);
}

bool sync_folder(const std::filesystem::path& folder) {
    // The parent of a bare name like "a.webp" is empty, which open refuses.
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    const int descriptor = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

}  // namespace tarvelo::output_file
