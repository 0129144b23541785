// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/console.h"

#include <string>

#include <windows.h>

#include <shellapi.h>

namespace tarvelo::console {
namespace {

// The standard handle of a GUI program is empty unless its starter redirected it; then it borrows the console
// of the program that started it (cmd, PowerShell), once for both streams.
HANDLE handle_for(Stream stream) {
    const DWORD which = stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    HANDLE handle = GetStdHandle(which);
    // Null means that the process has no such handle, INVALID_HANDLE_VALUE that the query failed;
    // both lead to the parent's console.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        return handle;
    }
    // Runs once, on the first call that finds no handle of its own. A failure is kept too, so
    // later calls do not try to attach again, and the opened handle is never closed here.
    static const HANDLE parent_console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
            return INVALID_HANDLE_VALUE;
        }
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return parent_console;
}

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    // Other character devices, such as NUL, also report FILE_TYPE_CHAR; GetConsoleMode succeeds
    // only for a console and so decides.
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

// A console takes UTF-16 whatever its code page; the text is converted whole (it is a few lines).
bool write_to_console(HANDLE handle, std::string_view text) {
    // The first call only measures, in UTF-16 units: "é" is two bytes but one unit, an emoji four
    // bytes and two units. Empty text gives 0, and the loop below is skipped.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    const wchar_t* next = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
        DWORD written = 0;
        // One call may take only part of the text, so the loop goes on from there; a success that
        // wrote nothing counts as failure, or the loop would never end.
        if (!WriteConsoleW(handle, next, left, &written, nullptr) || written == 0) {
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

bool write_bytes(HANDLE handle, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

std::string utf8_of(std::wstring_view text) {
    // The length is passed explicitly, so the count has no terminator and the string gets none.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Without the wide command line, argv in the ANSI code page is better than no arguments.
    if (wide == nullptr) {
        return {argv, argv + argc};
    }
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
        result.push_back(utf8_of(wide[i]));
    }
    // The array and its strings are one block, freed only after each argument has been copied.
    LocalFree(wide);
    return result;
}

bool write(std::string_view text, Stream stream) {
    const HANDLE handle = handle_for(stream);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    return is_console(handle) ? write_to_console(handle, text) : write_bytes(handle, text);
}

}  // namespace tarvelo::console
