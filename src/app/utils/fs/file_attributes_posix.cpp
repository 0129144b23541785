// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_attributes_p.h"

#include <cerrno>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace tarvelo::file_tree {
namespace {

constexpr std::string_view user_namespace = "user.";
// The system gives every file of its own its label: the copy has one already, and the source's need not travel.
constexpr std::string_view system_label = "security.selinux";

// What the umask takes away, told by the new file itself, which its creator made with 0666 less the umask (or
// less what a default ACL of its folder takes in its place): read so, it costs no file to open, and umask()
// would change it for every thread for a moment. Its execute bits are taken away where its read bits are.
mode_t taken_away(const struct stat& created) {
    const mode_t taken = 0666U & ~created.st_mode;
    return taken | ((taken & 0444U) >> 2U);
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
    const auto source = static_cast<mode_t>(attributes.permissions & 0777U);
    struct stat info {};
    if (fstat(file, &info) != 0) {
        return Carried::failed;
    }
    const mode_t wanted = source & ~taken_away(info);
    if (fchmod(file, wanted) != 0 || fstat(file, &info) != 0 || (info.st_mode & 0777U) != wanted) {
        // A file system that keeps no permissions of each file (FAT, exFAT) refuses them or shows the mount's on
        // every file, whatever the umask asks: those may stand only where they let nobody read or write what the
        // source did not let them (the execute bits it shows on every file do not open a picture).
        if (fstat(file, &info) != 0 || (info.st_mode & 0666U & ~source) != 0) {
            return Carried::failed;
        }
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
