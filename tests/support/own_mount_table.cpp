// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/own_mount_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

namespace tarvelo::test_support {
namespace {

// A path as the kernel writes it in mountinfo: a space, a tab, a newline or a backslash as three octal digits.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The mount points of this process's table strictly below `folder`.
std::vector<std::string> mounted_below(const std::filesystem::path& folder) {
    const std::string prefix = (folder / "").string();
    std::vector<std::string> found;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (const std::string path = unescaped(point); path.rfind(prefix, 0) == 0) {
            found.push_back(path);
        }
    }
    return found;
}

std::string own_table() {
    if (unshare(CLONE_NEWNS) != 0) {
        return std::string("cannot leave the shared mount table: ") + std::strerror(errno);
    }
    // A copy of a shared table would still pass new mounts on to the one it was copied from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mount table private: ") + std::strerror(errno);
    }
    // The copy holds the volumes that other tests had mounted in the temporary folder at this moment: each copy
    // keeps its file system alive after the other test unmounts it, and mounting that device again would give
    // back the same one (a volume shut down stays shut down). Only the copies go, innermost first.
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (!error) {
        std::vector<std::string> copies = mounted_below(std::filesystem::weakly_canonical(temporary, error));
        std::sort(copies.begin(), copies.end(), std::greater<>());
        for (const std::string& copy : copies) {
            umount2(copy.c_str(), MNT_DETACH);
        }
    }
    return {};
}

}  // namespace

const std::string& use_own_mount_table() {
    static const std::string failure = own_table();
    return failure;
}

}  // namespace tarvelo::test_support
