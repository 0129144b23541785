// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/output_file.h"
#include "app/utils/output_file_p.h"

#include <utility>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace tarvelo::output_file {
namespace {

FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

HANDLE handle_of(int descriptor) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    const HANDLE entry =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(entry, &info) != 0;
    CloseHandle(entry);
    if (!read) {
        return std::nullopt;
    }
    return identity_from(info);
}

std::FILE* open_for_reading(const std::filesystem::path& path) {
    return _wfopen(path.c_str(), L"rbN");  // N: not inherited by child processes
}

NewFile create_new_file(const std::filesystem::path& path) {
    // Hidden until it takes the target's place; nobody else may open it meanwhile.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return {-1, error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS};
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        DeleteFileW(path.c_str());
    }
    return {descriptor, false};
}

void drop_new_file(int descriptor, const std::filesystem::path& path) {
    _close(descriptor);
    DeleteFileW(path.c_str());
}

bool PendingFile::write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (!failed_ && size > 0) {
        const DWORD chunk = size > 0x40000000 ? DWORD{0x40000000} : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle_of(descriptor_), bytes, chunk, &written, nullptr) || written == 0) {
            failed_ = true;
            break;
        }
        bytes += written;
        size -= written;
    }
    return !failed_;
}

std::optional<FileIdentity> PendingFile::commit() {
    if (descriptor_ < 0 || failed_) {
        discard();
        return std::nullopt;
    }
    const HANDLE file = handle_of(descriptor_);
    // The file takes the target's place as an ordinary, visible file.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!FlushFileBuffers(file) || !SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandle(file, &info)) {
        discard();
        return std::nullopt;
    }
    const int descriptor = std::exchange(descriptor_, -1);
    // The rename replaces whatever stands at the target (a link as itself) and returns only once it is on disk.
    if (_close(descriptor) != 0 ||
        !MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary_.c_str());
        return std::nullopt;
    }
    return identity_from(info);
}

bool sync_folder(const std::filesystem::path& folder) {
    // A folder's entries cannot be flushed on their own here: the rename was written through already, so what
    // is left is to know that the folder is there.
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(L".") : folder;
    const DWORD attributes = GetFileAttributesW(where.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace tarvelo::output_file
