// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

// A small exFAT file system, mounted for one test: a file system that ignores the case of names, as on the
// memory cards and USB sticks that photos come from. Linux kernels here have no vfat, and exfat-fuse wants a
// block device, so the image file is attached to a loop device first. Needs root.
namespace tarvelo::test_support {

/// Makes an exFAT image in `work`, attaches and mounts it; unmounts and detaches it when destroyed, even when
/// a step failed half-way.
class ExfatVolume {
public:
    explicit ExfatVolume(const std::filesystem::path& work);
    ~ExfatVolume();
    ExfatVolume(const ExfatVolume&) = delete;
    ExfatVolume& operator=(const ExfatVolume&) = delete;

    /// The mounted file system's top folder; valid only when `mounted()`.
    const std::filesystem::path& root() const { return mount_point_; }
    bool mounted() const { return mounted_; }
    /// Why mounting was impossible, when it was.
    const std::string& failure() const { return failure_; }

private:
    std::filesystem::path image_;
    std::filesystem::path mount_point_;
    std::string loop_device_;
    bool mounted_ = false;
    std::string failure_;
};

}  // namespace tarvelo::test_support
