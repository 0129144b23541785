// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

// A small file system of its own kind, mounted for one test from an image file on a loop device. Needs root.
// exFAT ignores the case of names, as on the memory cards and USB sticks that photos come from; Linux kernels
// here have no vfat, and exfat-fuse wants a block device, so the image is attached to a loop device first.
// ext4 is the one to fill up or to shut down under a running program.
namespace tarvelo::test_support {

/// Makes an image of the kind given in `work`, attaches and mounts it; unmounts and detaches it when destroyed,
/// even when a step failed half-way.
class LoopVolume {
public:
    enum class Kind { exfat, ext4 };

    /// `options`: mount options of an ext4 volume ("commit=600": no journal commit but those that fsync asks for).
    explicit LoopVolume(const std::filesystem::path& work, Kind kind = Kind::exfat, int megabytes = 8,
                        std::string options = {});
    ~LoopVolume();
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    /// The loop device ("/dev/loopN"); empty when none was attached.
    const std::string& device() const { return loop_device_; }
    /// The mounted file system's top folder; valid only when `mounted()`.
    const std::filesystem::path& root() const { return mount_point_; }
    bool mounted() const { return mounted_; }
    /// Why mounting was impossible, when it was.
    const std::string& failure() const { return failure_; }

    /// Unmounts and mounts the volume again, as after a restart: ext4 replays its journal then. False, with
    /// `failure()` saying why, when it could not be mounted again or its file system outlived the unmounting.
    bool remount();

private:
    bool mount_device();

    Kind kind_;
    std::string options_;
    std::filesystem::path image_;
    std::filesystem::path mount_point_;
    std::string loop_device_;
    int held_ = -1;  // the loop device, held open so that it detaches itself with its last user
    bool mounted_ = false;
    std::string failure_;
};

}  // namespace tarvelo::test_support
