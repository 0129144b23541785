// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/file_attributes_p.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace tarvelo::file_tree {
namespace {

constexpr std::string_view user_namespace = "user.";
// The system gives every file of its own its label: the copy has one already, and the source's need not travel.
constexpr std::string_view system_label = "security.selinux";

// The user's umask, read without changing it: umask() itself would change it for every thread for a moment.
// Where it cannot be read, the strictest one, so that a copy never grants more than it should.
mode_t user_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            const auto digits = line.find_first_of("01234567");
            return digits == std::string::npos
                       ? mode_t{077}
                       : static_cast<mode_t>(std::stoul(line.substr(digits), nullptr, 8) & 0777U);
        }
    }
    return mode_t{077};
}

// The names of the file's extended attributes, each ended by a zero byte; nothing when it has none or the file
// system keeps none. False when they could not be read.
bool attribute_names(int file, std::string& names) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = flistxattr(file, nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP;
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : flistxattr(file, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return false;
}

bool attribute_value(int file, const std::string& name, std::string& value) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = fgetxattr(file, name.c_str(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : fgetxattr(file, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return false;
}

}  // namespace

FileAttributes read_attributes(FileRef file) {
    FileAttributes attributes;
    struct stat info {};
    std::string names;
    if (fstat(file, &info) != 0 || !attribute_names(file, names)) {
        attributes.held_back = true;
        return attributes;
    }
    attributes.permissions = static_cast<std::uint32_t>(info.st_mode & 0777U);
    attributes.times = {info.st_atim.tv_sec, info.st_atim.tv_nsec, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    for (std::size_t start = 0; start < names.size();) {
        const std::size_t end = names.find('\0', start);
        std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? names.size() : end + 1;
        if (name == system_label) {
            continue;
        }
        std::string value;
        if (!name.starts_with(user_namespace) || !attribute_value(file, name, value)) {
            attributes.held_back = true;
            continue;
        }
        attributes.extras.push_back({std::move(name), std::move(value)});
    }
    return attributes;
}

Carried carry_attributes(FileRef file, const FileAttributes& attributes) {
    if (fchmod(file, static_cast<mode_t>(attributes.permissions & 0777U) & ~user_umask()) != 0) {
        return Carried::failed;
    }
    Carried carried = Carried::all;
    for (const NamedData& extra : attributes.extras) {
        if (fsetxattr(file, extra.name.c_str(), extra.value.data(), extra.value.size(), 0) != 0) {
            carried = Carried::not_all;
        }
    }
    return carried;
}

bool carry_last(FileRef file, const FileAttributes& attributes) {
    if (attributes.times.size() != 4) {
        return false;
    }
    const timespec times[2] = {{attributes.times[0], attributes.times[1]}, {attributes.times[2], attributes.times[3]}};
    return futimens(file, times) == 0;
}

}  // namespace tarvelo::file_tree
