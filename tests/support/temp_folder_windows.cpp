#include "support/temp_folder.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include <windows.h>

namespace tarvelo::testing {

TempFolder::TempFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed() ^ GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("tarvelo-test-" + std::to_string(random() % 1'000'000'000));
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
    // Tests mark files read-only; clear that so that everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const DWORD attributes = GetFileAttributesW(it->path().c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(it->path().c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        }
    }
    std::filesystem::remove_all(path_, error);
}

void set_modified(const std::filesystem::path& path, std::chrono::system_clock::time_point time, bool of_link) {
    using namespace std::chrono;
    using ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;  // FILETIME counts 100 ns since 1601
    constexpr std::int64_t ticks_from_1601_to_1970 = 116'444'736'000'000'000;
    const auto since_1601 =
        static_cast<std::uint64_t>(floor<ticks>(time.time_since_epoch()).count() + ticks_from_1601_to_1970);
    const FILETIME stamp{static_cast<DWORD>(since_1601 & 0xFFFFFFFFu), static_cast<DWORD>(since_1601 >> 32)};
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (of_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path.string() + " to set its time");
    }
    const bool set = SetFileTime(handle, nullptr, &stamp, &stamp) != 0;
    CloseHandle(handle);
    if (!set) {
        throw std::runtime_error("cannot set the time of " + path.string());
    }
}

void set_read_only(const std::filesystem::path& path, bool read_only) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        throw std::runtime_error("cannot read the attributes of " + path.string());
    }
    const DWORD wanted = read_only ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (!SetFileAttributesW(path.c_str(), wanted)) {
        throw std::runtime_error("cannot change the attributes of " + path.string());
    }
}

}  // namespace tarvelo::testing
