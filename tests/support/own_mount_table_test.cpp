// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/own_mount_table.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/loop_volume.h"
#include "support/temp_folder.h"
#include "support/test_mount.h"

namespace tarvelo::test_support {
namespace {

namespace fs = std::filesystem;

// Whether a process's mount table has a mount at `where`.
bool lists(pid_t pid, const fs::path& where) {
    std::ifstream table(std::string("/proc/").append(std::to_string(pid)).append("/mountinfo"));
    const std::string field = std::string(1, ' ').append(where.string()).append(1, ' ');
    for (std::string line; std::getline(table, line);) {
        if (line.find(field) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A volume of two test instances at once: each instance's mounts are its own, so the program that started it,
// and every copy of the table made from there, neither sees nor holds them.
TEST(OwnMountTableTest, MountsOfATestAreInNoOtherTable) {
    if (!can_mount()) {
        GTEST_SKIP() << "needs root to mount a tmpfs";
    }
    const TempFolder temp;
    const TestMount memory(temp / "m");
    ASSERT_TRUE(memory.mounted());
    EXPECT_EQ(use_own_mount_table(), "");
    EXPECT_TRUE(lists(getpid(), temp / "m"));
    EXPECT_FALSE(lists(getppid(), temp / "m"));
}

// A copy of the table made while the volume was mounted keeps its file system alive: mounting the device again
// would only give that one back, so the restart is refused while the copy lives, and made once it has gone.
TEST(OwnMountTableTest, RemountRefusedWhileAnotherTableHoldsTheVolume) {
    const TempFolder temp;
    LoopVolume volume(temp.path(), LoopVolume::Kind::ext4, 16);
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.failure();
    }
    int ready[2];
    int hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        close(hold[1]);
        const char answer = unshare(CLONE_NEWNS) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        char end = 0;
        (void)!read(hold[0], &end, 1);  // until the test closes its end
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    EXPECT_FALSE(volume.remount());
    EXPECT_NE(volume.failure().find("another mount table"), std::string::npos) << volume.failure();
    close(hold[1]);
    int status = 0;
    waitpid(holder, &status, 0);
    close(ready[0]);
    EXPECT_TRUE(volume.remount()) << volume.failure();
}

// The loop device goes with the volume by itself, never detached by a name that another program may hold by then.
TEST(OwnMountTableTest, LoopDeviceDetachesWithItsVolume) {
    const TempFolder temp;
    std::string device;
    {
        const LoopVolume volume(temp.path(), LoopVolume::Kind::ext4, 16);
        if (!volume.mounted()) {
            GTEST_SKIP() << volume.failure();
        }
        device = volume.device();
    }
    const fs::path backing = fs::path("/sys/block") / fs::path(device).filename() / "loop" / "backing_file";
    // The last user's release detaches it; a kernel may finish that on a worker of its own.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::exists(backing) && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(fs::exists(backing)) << device << " still reads a file";
}

}  // namespace
}  // namespace tarvelo::test_support
