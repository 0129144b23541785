// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/temp_folder.h"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include <windows.h>

namespace tarvelo::test_support {

// Gives tests a temporary folder, file times, read-only marks and symbolic links through Windows
// calls. Times are turned into FILETIME's count from 1601 and back, with the shift between the two
// epochs applied on each way. `make_symlink` asks Windows first and, when no link shows up, has
// the host's `ln` make it through Wine's path conversions. `can_make_symlinks` tries the standard
// library alone, so it can answer false where `make_symlink` still works.
TempFolder::TempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    // The process id gives two processes different seeds even if `random_device` hands both the
    // same number.
    std::mt19937_64 random(seed() ^ GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("tarvelo-test-" + std::to_string(random() % 1'000'000'000));
        // Succeeds only when the name was free, so the folder removed at the end is one made here.
        // A taken name leads to another draw; after other errors a new name would not help.
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code error;
    // In the extended form, so that names Windows would otherwise rewrite (a trailing dot or space) go too.
    const std::filesystem::path extended(LR"(\\?\)" + path_.native());
    // Tests mark files read-only; clear that so that everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(extended, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const DWORD attributes = GetFileAttributesW(it->path().c_str());
        // INVALID_FILE_ATTRIBUTES has all bits set and would pass for read-only, so it is ruled
        // out first.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(it->path().c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        }
    }
    std::filesystem::remove_all(extended, error);
}

void set_modified(const std::filesystem::path& path, std::chrono::system_clock::time_point time, bool of_link) {
    using namespace std::chrono;
    using ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;  // FILETIME counts 100 ns since 1601
    // The 11'644'473'600 seconds between the two epochs, times 10'000'000 ticks.
    constexpr std::int64_t ticks_from_1601_to_1970 = 116'444'736'000'000'000;
    const auto since_1601 =
        static_cast<std::uint64_t>(floor<ticks>(time.time_since_epoch()).count() + ticks_from_1601_to_1970);
    // FILETIME keeps the count in two halves: for the start of 1970 the high one is 0x019DB1DE and
    // the low one 0xD53E8000.
    const FILETIME stamp{static_cast<DWORD>(since_1601 & 0xFFFFFFFFu), static_cast<DWORD>(since_1601 >> 32)};
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened. FILE_FLAG_OPEN_REPARSE_POINT
    // opens the link itself in place of its target.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (of_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle =
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path.string() + " to set its time");
    }
    // The null pointer leaves the creation time as it is; last access and last write get the same
    // stamp.
    const bool set = SetFileTime(handle, nullptr, &stamp, &stamp) != 0;
    CloseHandle(handle);
    if (!set) {
        throw std::runtime_error("cannot set the time of " + path.string());
    }
}

// FILETIME counts 100 ns steps since 1601 in an unsigned 64-bit number.
constexpr std::int64_t seconds_from_1601_to_1970 = 11'644'473'600;
constexpr std::int64_t ticks_per_second = 10'000'000;

bool set_modified_seconds(const std::filesystem::path& path, std::int64_t seconds) {
    // The lowest second allowed becomes tick 0. The highest is 922'337'203'685 - 11'644'473'600 =
    // 910'692'730'085, beyond which the multiplication below would overflow.
    if (seconds < -seconds_from_1601_to_1970 || seconds > INT64_MAX / ticks_per_second - seconds_from_1601_to_1970) {
        return false;
    }
    const auto since_1601 = static_cast<std::uint64_t>((seconds + seconds_from_1601_to_1970) * ticks_per_second);
    const FILETIME stamp{static_cast<DWORD>(since_1601 & 0xFFFFFFFFu), static_cast<DWORD>(since_1601 >> 32)};
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so for a link the target gets the time.
    const HANDLE handle =
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool set = SetFileTime(handle, nullptr, &stamp, &stamp) != 0;
    CloseHandle(handle);
    return set;
}

std::int64_t modified_seconds(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    const std::uint64_t since_1601 =
        (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    // Dividing before the shift rounds down on both sides of 1970: half a second before it gives
    // 11'644'473'599 - 11'644'473'600 = -1. Times before 1970 come out negative, so -1 can also be
    // a real answer.
    return static_cast<std::int64_t>(since_1601 / ticks_per_second) - seconds_from_1601_to_1970;
}

void set_read_only(const std::filesystem::path& path, bool read_only) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        throw std::runtime_error("cannot read the attributes of " + path.string());
    }
    // The call below replaces the whole set of attributes, so the others are carried over from
    // what was read.
    const DWORD wanted =
        read_only ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (!SetFileAttributesW(path.c_str(), wanted)) {
        throw std::runtime_error("cannot change the attributes of " + path.string());
    }
}

namespace {

// Wine's own conversions between its drive paths and the host's, present only under Wine.
using UnixName = char*(__cdecl*)(const wchar_t*);
using DosName = wchar_t*(__cdecl*)(const char*);

// Gives null when kernel32.dll exports no such name, as outside Wine, so callers must check before
// they call. `Function` has to match the export's real signature, since the cast checks nothing.
template <typename Function>
Function wine_function(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

std::string unix_name(const std::filesystem::path& path) {
    const auto convert = wine_function<UnixName>("wine_get_unix_file_name");
    char* name = convert == nullptr ? nullptr : convert(path.c_str());
    if (name == nullptr) {
        throw std::runtime_error("cannot find the host's name of " + path.string());
    }
    std::string result(name);
    // The buffer comes from the process heap and is the caller's to free, which is why the name is
    // copied out first.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Wine runs a host program handed to CreateProcess; ln makes a Unix link, which Wine shows as a Windows one.
void make_host_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    const auto dos_name = wine_function<DosName>("wine_get_dos_file_name");
    wchar_t* ln = dos_name == nullptr ? nullptr : dos_name("/bin/ln");
    if (ln == nullptr) {
        throw std::runtime_error("cannot make a link: not under Wine, and Windows refused");
    }
    const std::filesystem::path program(ln);
    HeapFree(GetProcessHeap(), 0, ln);
    // The first word is the program's own name as `ln` sees it. The link does not exist yet, so
    // its folder is converted and the file name added; the quotes hold names with spaces together.
    const std::string arguments = "ln -s \"" + unix_name(target) + "\" \"" + unix_name(link.parent_path()) + "/" +
                                  link.filename().string() + "\"";
    // CreateProcessW may write into its command line, so it needs a buffer that can be changed.
    std::wstring command(arguments.begin(), arguments.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        throw std::runtime_error("cannot start the host's ln");
    }
    // Wine hands back no handle that can be waited on for a host program: wait for the link to appear.
    for (int wait = 0; wait < 500 && GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++wait) {
        Sleep(10);
    }
    for (const HANDLE handle : {process.hThread, process.hProcess}) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
}

}  // namespace

void make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    // Windows tells folder links from file links, so the target must exist by now: a missing one
    // would count as a file.
    const bool to_folder = std::filesystem::is_directory(target);
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (to_folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // Wine answers success and makes nothing, hence the check.
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) &&
        GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return;
    }
    // Also reached when real Windows refuses the link; Wine's functions are missing there, so this
    // call throws.
    make_host_symlink(target, link);
    if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        throw std::runtime_error("cannot make the link " + link.string());
    }
}

bool can_make_symlinks() {
    const TempFolder temp;
    std::error_code error;
    // The target is never made, so the link dangles. GetFileAttributesW reads the link itself and
    // still finds it.
    std::filesystem::create_symlink(temp / "target", temp / "link", error);
    // Wine answers success and makes nothing, or refuses outright.
    return !error && GetFileAttributesW((temp / "link").c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tarvelo::test_support
