// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/loop_volume.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include <unistd.h>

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

// The first line that a command prints; empty when it fails.
std::string first_line_of(const std::string& command) {
    std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::array<char, 256> line{};
    std::string out = std::fgets(line.data(), line.size(), pipe) != nullptr ? line.data() : "";
    // The status is known only after closing, and a failed command must yield an empty name even
    // if it printed something.
    if (pclose(pipe) != 0) {
        return {};
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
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
    const char* make = kind == Kind::exfat ? "mkfs.exfat" : "mkfs.ext4";
    // Only the tools for the requested kind are looked up, so a missing ext4 tool does not stop an
    // exFAT volume.
    for (const char* tool : {make, kind == Kind::exfat ? "mount.exfat-fuse" : "mount", "losetup"}) {
        if (!run(std::string("command -v ") + tool)) {
            failure_ = std::string(tool) + " is missing (packages exfatprogs, exfat-fuse, e2fsprogs, mount)";
            return;
        }
    }
    std::error_code error;
    std::filesystem::create_directories(mount_point_, error);
    const std::string image = shell_quoted(image_);
    // The file needs its full size before formatting. For ext4, -F accepts a plain file as the
    // target and -m 0 reserves no blocks for root.
    if (error || !run("truncate -s " + std::to_string(megabytes) + "M " + image) ||
        !run(std::string(make) + (kind == Kind::ext4 ? " -F -q -m 0 " : " ") + image)) {
        failure_ = "cannot make a file system image in " + work.string();
        return;
    }
    loop_device_ = first_line_of("losetup -f --show " + image);
    if (loop_device_.empty()) {
        failure_ = "no loop device can be attached here (a container without /dev/loop*?)";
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
    // A failed unmount leaves mounted_ true, so the destructor will try again. When nothing is
    // mounted, this step is skipped.
    if (mounted_ && !run("umount " + shell_quoted(mount_point_))) {
        return false;
    }
    // The image and loop device stay as they were, so files written earlier are there again. If
    // mounting fails, mounted_ turns false and a later call can retry.
    mounted_ = mount_device();
    return mounted_;
}

LoopVolume::~LoopVolume() {
    if (mounted_) {
        if (!run("umount " + shell_quoted(mount_point_))) {
            run("umount -l " + shell_quoted(mount_point_));  // still busy: detach it now, it goes when released
        }
    }
    // Comes after the unmount, which has to let go of the device first.
    if (!loop_device_.empty()) {
        run("losetup -d " + shell_quoted(loop_device_));
    }
    std::error_code error;
    std::filesystem::remove(image_, error);
}

}  // namespace tarvelo::test_support
