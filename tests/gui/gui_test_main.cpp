// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI suite drives the real cards, which act on the Downloads folder and the Trash beneath the home
// folder. So that no run can ever touch the user's own, the suite starts itself again with a fresh
// temporary home before anything reads the old one, and the Trash card never looks at a mounted volume.
// The platform names that home's "Descargas" as its Downloads, as on a Spanish desktop.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>
#include <QApplication>

#include "app/gui/spanish_translation.h"
#ifdef _WIN32
#include "support/known_downloads.h"
#else
#include "app/utils/trash/trash_freedesktop.h"
#endif

namespace {

constexpr const char* home_marker = "TARVELO_TEST_HOME";
#ifdef _WIN32
// The event by which the child tells that it has read the Downloads folder (at its start, before main).
constexpr const wchar_t* downloads_read_marker = L"TARVELO_TEST_DOWNLOADS_READ";
#endif

#ifdef _WIN32
// Windows finds the home folder in USERPROFILE. The suite runs again as a child with a fresh one and
// answers with the child's status.
[[noreturn]] void restart_with_fresh_home(char** /*argv*/) {
    std::error_code error;
    const std::filesystem::path home =
        std::filesystem::temp_directory_path(error) / ("tarvelo-gui-home-" + std::to_string(GetCurrentProcessId()));
    if (error || !std::filesystem::create_directory(home, error)) {
        std::exit(2);
    }
    _wputenv_s(L"USERPROFILE", home.c_str());
    _putenv_s(home_marker, home.string().c_str());
    _putenv_s("HOME", home.string().c_str());
    // The Downloads known folder is the user's setting, not the environment's: it is moved into the fresh home only
    // in a disposable Wine prefix. Suites side by side share the prefix's one value: each holds it from the move
    // until its child has read it, before its first test, and the prefix goes with the run.
    if (!tarvelo::test_support::in_disposable_wine_home()) {
        std::cerr << "refusing to move a Downloads folder that may be someone's own: run under "
                     "scripts/run-under-wine.sh\n";
        std::exit(2);
    }
    tarvelo::test_support::KnownDownloadsLock moving;
    if (!tarvelo::test_support::set_known_downloads_value((home / "Descargas").native())) {
        std::exit(2);
    }
    const std::wstring read_name = L"Local\\tarvelo-downloads-read-" + std::to_wstring(GetCurrentProcessId());
    HANDLE read = CreateEventW(nullptr, TRUE, FALSE, read_name.c_str());
    _wputenv_s(downloads_read_marker, read_name.c_str());

    std::wstring command_line = GetCommandLineW();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    DWORD status = 2;
    if (read != nullptr &&
        CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        const HANDLE either[] = {read, child.hProcess};
        WaitForMultipleObjects(2, either, FALSE, INFINITE);
        moving.release();
        WaitForSingleObject(child.hProcess, INFINITE);
        GetExitCodeProcess(child.hProcess, &status);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    std::filesystem::remove_all(home, error);
    std::exit(static_cast<int>(status));
}

void set_environment(const char* name, const char* value) {
    _putenv_s(name, value);
}
#else
[[noreturn]] void restart_with_fresh_home(char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvelo-gui-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::exit(2);
    }
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    std::filesystem::create_directory(pattern + "/.config");
    std::ofstream(pattern + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n";
    setenv(home_marker, pattern.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::exit(2);
}

void set_environment(const char* name, const char* value) {
    setenv(name, value, 1);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const char* home = std::getenv(home_marker);
    if (home == nullptr || std::getenv("HOME") == nullptr || std::string(std::getenv("HOME")) != home) {
        restart_with_fresh_home(argv);
    }
#ifdef _WIN32
    if (const wchar_t* read_name = _wgetenv(downloads_read_marker); read_name != nullptr) {
        if (HANDLE read = OpenEventW(EVENT_MODIFY_STATE, FALSE, read_name); read != nullptr) {
            SetEvent(read);
            CloseHandle(read);
        }
    }
#endif
    // Test discovery runs this binary outside CTest's environment.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        set_environment("QT_QPA_PLATFORM", "offscreen");
    }
#ifdef TARVELO_WINE_FONT_DIR
    // The offscreen platform on Windows reads fonts from this folder alone, and without them draws each letter
    // as a box of its own width.
    if (std::getenv("QT_QPA_FONTDIR") == nullptr) {
        set_environment("QT_QPA_FONTDIR", TARVELO_WINE_FONT_DIR);
    }
#endif
#ifndef _WIN32
    tarvelo::trash::_use_volume_tops(std::vector<std::filesystem::path>{});
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // As in the app, so that the tests see Qt's words as a user does.
    tarvelo::spanish_translation::install(app);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    // Workers of the cards may still be parked on the event queue; nothing waits for them.
    std::_Exit(result);
}
