// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/temp_folder.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace tarvelo::test_support {

// Gives a test a temporary folder that goes when its owner does, and sets and reads modification
// times through POSIX calls. The constructor throws when it gets no folder, while the destructor
// gathers errors in an error code, since an exception leaving it would end the program.
// `set_modified` throws on refusal; `set_modified_seconds` and `modified_seconds` report failure
// by what they return.
TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvelo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    // `mkdtemp` has written the real name over the X's in place, so the pattern now holds the
    // folder's path.
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    // Tests take permissions away; give them back so that everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Links are left out because `permissions` follows them and could change a folder outside
        // this one. The iterator hands out a folder before stepping into it, so the added
        // permissions are there in time.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        }
    }
    std::filesystem::remove_all(path_, error);
}

void set_modified(const std::filesystem::path& path, std::chrono::system_clock::time_point time, bool of_link) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch());
    // Rounding down keeps the nanoseconds from going negative before 1970: -1.5 s becomes -2 s and
    // 500'000'000 ns.
    const auto whole = floor<seconds>(since_epoch);
    const timespec stamp{static_cast<time_t>(whole.count()), static_cast<long>((since_epoch - whole).count())};
    const timespec times[2] = {stamp, stamp};
    if (utimensat(AT_FDCWD, path.c_str(), times, of_link ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        throw std::runtime_error("cannot set the time of " + path.string());
    }
}

bool set_modified_seconds(const std::filesystem::path& path, std::int64_t seconds) {
    const timespec stamp{static_cast<time_t>(seconds), 0};
    const timespec times[2] = {stamp, stamp};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::int64_t modified_seconds(const std::filesystem::path& path) {
    struct stat info {};
    // Follows links, as `set_modified_seconds` does, so both deal with the target's time.
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

bool can_make_symlinks() {
    return true;
}

}  // namespace tarvelo::test_support
