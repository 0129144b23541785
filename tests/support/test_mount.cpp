// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_mount.h"

#include <system_error>
#include <utility>

#include <sys/mount.h>
#include <unistd.h>

#include "support/own_mount_table.h"

namespace tarvelo::test_support {

// Makes a mount in either constructor and detaches it in the destructor; a failed mount does not
// throw but leaves mounted_ false, so the caller has to ask before relying on it.
bool can_mount() {
    return geteuid() == 0;
}

TestMount::TestMount(std::filesystem::path where) : where_(std::move(where)) {
    use_own_mount_table();
    std::error_code error;
    std::filesystem::create_directories(where_, error);
    // A folder that could not be created shows up here, as a mount that fails.
    mounted_ = mount("tarvelo-test", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, nullptr) == 0;
}

TestMount::TestMount(const std::filesystem::path& source, std::filesystem::path where) : where_(std::move(where)) {
    use_own_mount_table();
    std::error_code error;
    std::filesystem::create_directories(where_, error);
    mounted_ = mount(source.c_str(), where_.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

TestMount::~TestMount() {
    if (mounted_) {
        // A lazy detach succeeds even while something below still holds a descriptor.
        umount2(where_.c_str(), MNT_DETACH);
    }
}

}  // namespace tarvelo::test_support
