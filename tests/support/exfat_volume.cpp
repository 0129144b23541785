// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/exfat_volume.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include <unistd.h>

namespace tarvelo::test_support {
namespace {

// Builds a real exFAT mount for a test by running command-line tools through the shell. The
// constructor checks for root and the tools, then makes an image file, attaches it to a loop
// device and mounts that device. Each step needs the one before it, so the first that fails leaves
// its reason in failure_ and ends the constructor. The destructor goes by mounted_ and
// loop_device_ to undo in reverse order what was reached.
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
    // pclose waits for the command and returns its status, so text printed by a command that then
    // failed is dropped.
    if (pclose(pipe) != 0) {
        return {};
    }
    // fgets keeps the line end; left in place, it would become part of the quoted device name.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

}  // namespace

ExfatVolume::ExfatVolume(const std::filesystem::path& work) : image_(work / "exfat.img"), mount_point_(work / "exfat") {
    if (geteuid() != 0) {
        failure_ = "mounting an exFAT volume needs root";
        return;
    }
    for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"}) {
        if (!run(std::string("command -v ") + tool)) {
            failure_ = std::string(tool) + " is missing (packages exfatprogs, exfat-fuse, mount)";
            return;
        }
    }
    std::error_code error;
    std::filesystem::create_directories(mount_point_, error);
    if (error || !run("truncate -s 8M " + shell_quoted(image_)) || !run("mkfs.exfat " + shell_quoted(image_))) {
        failure_ = "cannot make an exFAT image in " + work.string();
        return;
    }
    // The printed name is what the later mount and detach steps work on.
    loop_device_ = first_line_of("losetup -f --show " + shell_quoted(image_));
    if (loop_device_.empty()) {
        failure_ = "no loop device can be attached here (a container without /dev/loop*?)";
        return;
    }
    if (!run("mount.exfat-fuse " + shell_quoted(loop_device_) + " " + shell_quoted(mount_point_))) {
        failure_ = "mount.exfat-fuse cannot mount " + loop_device_ + " (no /dev/fuse?)";
        return;
    }
    mounted_ = true;
}

ExfatVolume::~ExfatVolume() {
    if (mounted_) {
        if (!run("umount " + shell_quoted(mount_point_))) {
            run("umount -l " + shell_quoted(mount_point_));  // still busy: detach it now, it goes when released
        }
    }
    // Also reached when the attach worked but the mount failed: loop_device_ is then set while
    // mounted_ is false.
    if (!loop_device_.empty()) {
        run("losetup -d " + shell_quoted(loop_device_));
    }
    std::error_code error;
    // The error_code form does not throw when the image was never made.
    std::filesystem::remove(image_, error);
}

}  // namespace tarvelo::test_support
