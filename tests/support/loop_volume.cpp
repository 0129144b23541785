// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/loop_volume.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/own_mount_table.h"

namespace tarvelo::test_support {
namespace {

// Provides a mounted exFAT or ext4 volume for a test, backed by an image file on a loop device and
// set up with shell commands. The constructor goes through checks, image, loop device and mount in
// that order, and stops at the first failure with the reason in failure_. mount_device does the
// mounting for both the constructor and remount, so both use the same device and options. mounted_
// and loop_device_ tell the destructor what to undo.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The lines that a command prints; none when it fails.
std::vector<std::string> lines_of(const std::string& command) {
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::vector<std::string> lines;
    std::array<char, 256> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        std::string out = line.data();
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        lines.push_back(out);
    }
    if (pclose(pipe) != 0) {
        return {};
    }
    return lines;
}

// The first line that a command prints; empty when it fails.
std::string first_line_of(const std::string& command) {
    const std::vector<std::string> lines = lines_of(command);
    return lines.empty() ? std::string() : lines.front();
}

// Opens the loop device and makes sure that it reads `image`, then marks it to detach itself once the last of its
// users has gone: this descriptor, held to the end, or a mount of it. The device is then never detached by its
// name, which another program may have by then, and an ext4 volume of a process that dies goes with its device
// (an exFAT one stays with its FUSE daemon, which keeps the mount table alive). -1 when the device is not the
// image's.
int hold_own_device(const std::string& device, const std::filesystem::path& image) {
    const int held = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat file {};
    loop_info64 info{};
    if (held < 0 || ::stat(image.c_str(), &file) != 0 || ioctl(held, LOOP_GET_STATUS64, &info) != 0 ||
        info.lo_device != file.st_dev || info.lo_inode != file.st_ino) {
        if (held >= 0) {
            ::close(held);
        }
        return -1;
    }
    info.lo_flags |= LO_FLAGS_AUTOCLEAR;
    ioctl(held, LOOP_SET_STATUS64, &info);
    return held;
}

}  // namespace

LoopVolume::LoopVolume(const std::filesystem::path& work, Kind kind, int megabytes, std::string options)
    : kind_(kind),
      options_(std::move(options)),
      image_(work / (kind == Kind::exfat ? "exfat.img" : "ext4.img")),
      mount_point_(work / (kind == Kind::exfat ? "exfat" : "ext4")) {
    if (geteuid() != 0) {
        failure_ = "mounting a volume needs root";
        return;
    }
    use_own_mount_table();
    const char* make = kind == Kind::exfat ? "mkfs.exfat" : "mkfs.ext4";
    for (const char* tool : {make, kind == Kind::exfat ? "mount.exfat-fuse" : "mount", "losetup"}) {
        if (!run(std::string("command -v ") + tool)) {
            failure_ = std::string(tool) + " is missing (packages exfatprogs, exfat-fuse, e2fsprogs, mount)";
            return;
        }
    }
    std::error_code error;
    std::filesystem::create_directories(mount_point_, error);
    const std::string image = shell_quoted(image_);
    if (error || !run("truncate -s " + std::to_string(megabytes) + "M " + image) ||
        !run(std::string(make) + (kind == Kind::ext4 ? " -F -q -m 0 " : " ") + image)) {
        failure_ = "cannot make a file system image in " + work.string();
        return;
    }
    // Another program may take the free device found between its finding and its attaching: losetup tries again
    // then, a few times; so do we, when it gives up.
    for (int attempt = 0; attempt < 5 && loop_device_.empty(); ++attempt) {
        loop_device_ = first_line_of("losetup -f --show " + image);
    }
    if (loop_device_.empty()) {
        failure_ = "no loop device can be attached here (a container without /dev/loop*?)";
        return;
    }
    held_ = hold_own_device(loop_device_, image_);
    if (held_ < 0) {
        failure_ = loop_device_ + " does not read " + image_.string() + " (taken by another program?)";
        return;
    }
    if (!mount_device()) {
        failure_ = kind == Kind::exfat ? "mount.exfat-fuse cannot mount " + loop_device_ + " (no /dev/fuse?)"
                                       : "cannot mount " + loop_device_ + " as ext4";
        return;
    }
    mounted_ = true;
}

bool LoopVolume::mount_device() {
    const std::string device = shell_quoted(loop_device_);
    const std::string where = shell_quoted(mount_point_);
    // The options apply to ext4 alone; quoting passes them to mount as a single argument.
    return run(kind_ == Kind::exfat
                   ? "mount.exfat-fuse " + device + " " + where
                   : "mount -t ext4 " + (options_.empty() ? "" : "-o " + shell_quoted(options_) + " ") + device + " " +
                         where);
}

bool LoopVolume::remount() {
    if (mounted_ && !run("umount " + shell_quoted(mount_point_))) {
        failure_ = "cannot unmount " + mount_point_.string();
        return false;
    }
    mounted_ = false;
    // Unmounted here, the file system lives on while another mount table holds a copy of it, and mounting the
    // device would only give it back as it is (shut down, its journal not replayed): no restart at all.
    const int alone = ::open(loop_device_.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (alone < 0) {
        failure_ = loop_device_ + " is still mounted in another mount table after its unmounting here";
        return false;
    }
    ::close(alone);
    mounted_ = mount_device();
    if (!mounted_) {
        failure_ = "cannot mount " + loop_device_ + " again";
    }
    return mounted_;
}

LoopVolume::~LoopVolume() {
    if (mounted_) {
        if (!run("umount " + shell_quoted(mount_point_))) {
            run("umount -l " + shell_quoted(mount_point_));  // still busy: detach it now, it goes when released
        }
    }
    if (held_ >= 0) {
        ::close(held_);  // the device detaches itself once unmounted
    } else if (!loop_device_.empty()) {
        // Attached, but the device named was not found reading the image: only the devices that read it go.
        for (const std::string& device : lines_of("losetup -n -O NAME -j " + shell_quoted(image_))) {
            run("losetup -d " + shell_quoted(device));
        }
    }
    std::error_code error;
    std::filesystem::remove(image_, error);
}

}  // namespace tarvelo::test_support
