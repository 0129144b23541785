// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace tarvelo::test_support {

/// True when this process may mount file systems (it runs as root).
bool can_mount();

/// A file system mounted for one test and taken down when it ends: a fresh tmpfs, or a bind mount of a folder.
class TestMount {
public:
    /// Mounts a fresh tmpfs at `where`, creating the folder.
    explicit TestMount(std::filesystem::path where);
    /// Binds the folder `source` at `where`, creating the folder.
    TestMount(const std::filesystem::path& source, std::filesystem::path where);
    ~TestMount();
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    /// False when the mount could not be made.
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
};

}  // namespace tarvelo::test_support
