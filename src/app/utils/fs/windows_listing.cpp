// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/windows_listing.h"

#include <string_view>
#include <type_traits>

#include <winternl.h>

#include "app/utils/fs/windows_file.h"

// Declared by the driver kit's headers only; ntdll exports it on every Windows since NT. Its name is Windows'.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apc_routine, PVOID apc_context,
                                               PIO_STATUS_BLOCK io_status, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS information_class, BOOLEAN return_single_entry,
                                               PUNICODE_STRING file_name, BOOLEAN restart_scan);

namespace tarvelo::file_tree {
namespace {

using windows_file::Handle;

constexpr ULONG any_share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// For a reparse point the listing gives its tag where extended attributes' size would stand.
template <typename Record>
DWORD reparse_tag(const Record& info) {
    return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.EaSize : 0;
}

bool is_refused_class(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// Appends the entries of one batch of records but "." and "..", read from the folder itself: kind, times and
// size without opening the entries. `Record` is one of the two listings the work can read: with the files'
// IDs, or, where a file system or network redirector refuses that one, without them (the ID is then 0).
template <typename Record>
void append_batch(const std::vector<std::uint64_t>& buffer, std::vector<FolderEntry>& entries) {
    const auto* record = reinterpret_cast<const unsigned char*>(buffer.data());
    while (true) {
        const auto& info = *reinterpret_cast<const Record*>(record);
        const std::wstring_view name(info.FileName, info.FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..") {
            std::uint64_t id = 0;
            if constexpr (std::is_same_v<Record, FILE_ID_BOTH_DIR_INFO>) {
                id = static_cast<std::uint64_t>(info.FileId.QuadPart);
            }
            entries.push_back({Name(name), info.FileAttributes, reparse_tag(info), info.LastWriteTime.QuadPart,
                               info.ChangeTime.QuadPart, static_cast<std::uint64_t>(info.EndOfFile.QuadPart), id});
        }
        if (info.NextEntryOffset == 0) {
            return;
        }
        record += info.NextEntryOffset;
    }
}

}  // namespace

// Lists through a fresh handle of the folder's own, so that each listing starts at the beginning.
bool read_listing(HANDLE folder, std::vector<FolderEntry>& entries) {
    const Handle listing(ReOpenFile(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, any_share, FILE_FLAG_BACKUP_SEMANTICS));
    if (!listing.valid()) {
        return false;
    }
    std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));  // 8-byte aligned, as the records need
    const auto bytes = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
    bool with_ids = true;
    bool first = true;
    while (true) {
        FILE_INFO_BY_HANDLE_CLASS batch = with_ids ? FileIdBothDirectoryInfo : FileFullDirectoryInfo;
        if (first) {
            batch = with_ids ? FileIdBothDirectoryRestartInfo : FileFullDirectoryRestartInfo;
        }
        if (!GetFileInformationByHandleEx(listing.get(), batch, buffer.data(), bytes)) {
            const DWORD error = GetLastError();
            if (first && with_ids && is_refused_class(error)) {
                with_ids = false;
                continue;
            }
            return error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND;
        }
        first = false;
        if (with_ids) {
            append_batch<FILE_ID_BOTH_DIR_INFO>(buffer, entries);
        } else {
            append_batch<FILE_FULL_DIR_INFO>(buffer, entries);
        }
    }
}

std::optional<ListedAttributes> listed_as(HANDLE folder, NameView name) {
    const Handle listing(ReOpenFile(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, any_share, FILE_FLAG_BACKUP_SEMANTICS));
    if (!listing.valid() || name.empty() || name.size() * sizeof(wchar_t) > 0xFFFE) {
        return std::nullopt;
    }
    UNICODE_STRING pattern{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                           static_cast<USHORT>(name.size() * sizeof(wchar_t)), const_cast<PWSTR>(name.data())};
    std::vector<std::uint64_t> buffer((sizeof(FILE_FULL_DIR_INFO) + 0x10000) / sizeof(std::uint64_t));
    IO_STATUS_BLOCK status_block{};
    const NTSTATUS status = NtQueryDirectoryFile(
        listing.get(), nullptr, nullptr, nullptr, &status_block, buffer.data(),
        static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t)),
        static_cast<FILE_INFORMATION_CLASS>(2 /* FileFullDirectoryInformation */), TRUE, &pattern, TRUE);
    if (status < 0) {
        return std::nullopt;
    }
    const auto& info = *reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data());
    return ListedAttributes{info.FileAttributes, reparse_tag(info)};
}

}  // namespace tarvelo::file_tree
