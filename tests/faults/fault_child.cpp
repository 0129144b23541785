// SPDX-License-Identifier: GPL-3.0-or-later
// One deleting path on a given folder, in a process of its own so that the fault tests can kill it, trace it
// and make its system calls fail. It loads what it needs first, prints "ready", waits for SIGUSR1 (time for a
// tracer to attach: a signal, since a read or a write would count among the calls that the tracer strikes),
// does the work and prints its record in one write, one field a line, then "done".
//   tarvelo_fault_child convert FOLDER QUALITY [--output FOLDER] [--change-at-open|--change-at-end KIND PATH WITH
//                       ASIDE] [--folder-link-at-open PATH FOLDER WITH ASIDE]
//   tarvelo_fault_child downloads FOLDER INCLUDE_FOLDERS NOW_SECONDS [--change-at-status saved|renamed PATH WITH
//                       ASIDE]
//   tarvelo_fault_child trash [VOLUME_TOP...]          (the home trash lies in $XDG_DATA_HOME)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

#include <QBuffer>
#include <QImageReader>

#include "app/controllers/downloads_controller_p.h"
#include "app/controllers/phototowebp_controller.h"
#include "app/controllers/trash_controller.h"
#include "app/utils/trash/trash_freedesktop.h"
#include "faults/change_at_open.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvelo;

int usage() {
    std::fprintf(
        stderr,
        "usage: tarvelo_fault_child convert FOLDER QUALITY [--output FOLDER] [--change-at-open|--change-at-end "
        "KIND PATH WITH ASIDE] [--folder-link-at-open PATH FOLDER WITH ASIDE]\n"
        "       tarvelo_fault_child downloads FOLDER INCLUDE_FOLDERS NOW_SECONDS [--change-at-status "
        "saved|renamed PATH WITH ASIDE]\n"
        "       tarvelo_fault_child trash [VOLUME_TOP...]\n");
    return 2;
}

// The image plugins are loaded on their first use: load them now, so that a system call counted from the
// start of the work is one of the work's own.
void load_image_plugins() {
    for (const char* format : {"bmp", "gif", "jpeg", "png", "tiff"}) {
        QByteArray nothing;
        QBuffer buffer(&nothing);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.canRead();
    }
}

// Says that the work can start and waits until the harness says so.
bool ready() {
    std::printf("ready\n");
    std::fflush(stdout);
    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    int signal = 0;
    return sigwait(&go, &signal) == 0;
}

// The record in one write, ended by "done": a write that fails leaves no "done", never a record with a hole.
int print_record(std::string record) {
    record += "done\n";
    const char* at = record.data();
    std::size_t left = record.size();
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, at, left);
        if (written <= 0) {
            return 3;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

int convert(const std::vector<std::string_view>& arguments) {
    if (arguments.size() < 2) {
        return usage();
    }
    const fs::path folder(arguments[0]);
    const int quality = std::atoi(std::string(arguments[1]).c_str());
    std::optional<fs::path> output;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        if (arguments[i] == "--output" && i + 1 < arguments.size()) {
            output = fs::path(arguments[++i]);
        } else if ((arguments[i] == "--change-at-open" || arguments[i] == "--change-at-end") &&
                   i + 4 < arguments.size()) {
            fault_tests::ChangeAtOpen change{std::string(arguments[i + 1]), fs::path(arguments[i + 2]),
                                             std::string(arguments[i + 3]), fs::path(arguments[i + 4])};
            if (arguments[i] == "--change-at-open") {
                fault_tests::arm_change_at_open(std::move(change));
            } else {
                fault_tests::arm_change_at_end_of_read(std::move(change));
            }
            i += 4;
        } else if (arguments[i] == "--folder-link-at-open" && i + 4 < arguments.size()) {
            // FOLDER swapped for a link to WITH (moved to ASIDE) as PATH is first opened.
            fault_tests::arm_change_at_open({"folder-link", fs::path(arguments[i + 1]), std::string(arguments[i + 3]),
                                             fs::path(arguments[i + 4]), fs::path(arguments[i + 2])});
            i += 4;
        } else {
            return usage();
        }
    }
    load_image_plugins();
    if (!ready()) {
        return 1;
    }
    const auto result = PhotoToWebPController().run_conversion(folder, quality, false, output);
    if (!result) {
        return print_record("nothing gathered\n");
    }
    std::string record;
    for (const fs::path& path : result->converted) {
        record += "converted\t" + path.string() + "\n";
    }
    for (const fs::path& path : result->skipped) {
        record += "skipped\t" + path.string() + "\n";
    }
    return print_record(record + "original_size\t" + std::to_string(result->total_original_size) + "\nnew_size\t" +
                        std::to_string(result->total_new_size) + "\n");
}

int clean_downloads(const std::vector<std::string_view>& arguments) {
    if (arguments.size() != 3 && (arguments.size() != 8 || arguments[3] != "--change-at-status")) {
        return usage();
    }
    const fs::path folder(arguments[0]);
    const bool include_folders = arguments[1] == "1";
    const long long seconds = std::strtoll(std::string(arguments[2]).c_str(), nullptr, 10);
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    if (arguments.size() == 8) {
        // Saved again as the clean runs: at its `now`, a day short of old.
        fault_tests::arm_change_at_status({std::string(arguments[4]), fs::path(arguments[5]), fs::path(arguments[6]),
                                           fs::path(arguments[7]), seconds});
    }
    if (!ready()) {
        return 1;
    }
    const auto record = downloads_controller::clean_downloads(folder, include_folders, [now] { return now; });
    return print_record(std::string("ok\t") + (record.ok ? "1" : "0") + "\n" +
                        (record.deleted ? "deleted\t" + std::to_string(*record.deleted) + "\n" : ""));
}

int empty_trash(const std::vector<std::string_view>& arguments) {
    std::vector<fs::path> tops;
    for (const std::string_view top : arguments) {
        tops.emplace_back(top);
    }
    trash::_use_volume_tops(tops);
    if (!ready()) {
        return 1;
    }
    const auto record = trash_controller::empty_bin();
    return print_record(std::string("success\t") + (record.success ? "1" : "0") + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    // Held for sigwait from the start, by every thread that any library may start.
    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &go, nullptr);
#ifdef PR_SET_PTRACER
    // A tracer that is not this process's parent may attach where the system restricts tracing (Yama).
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
#endif
    const std::string_view path = argv[1];
    const std::vector<std::string_view> arguments(argv + 2, argv + argc);
    if (path == "convert") {
        return convert(arguments);
    }
    if (path == "downloads") {
        return clean_downloads(arguments);
    }
    if (path == "trash") {
        return empty_trash(arguments);
    }
    return usage();
}
