// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/windows_listing.h"

#include <string_view>
#include <type_traits>

#include <winternl.h>

#include "app/utils/windows_file.h"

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

// One entry of a listing, read from the folder itself: kind, time and size without opening the entry.
struct ListingRecord {
    std::wstring_view name;
    DWORD attributes;
    DWORD tag;  // the reparse tag of a reparse point
    std::int64_t modified;
    std::int64_t changed;
    std::uint64_t size;
    std::uint64_t id;  // 0 where the listing gives none
};

// The two listings that the work can read: with the files' IDs, or, where a file system or network
// redirector refuses that one, without them.
template <typename Record>
ListingRecord listed_entry(const Record& info, std::uint64_t id) {
    // For a reparse point the listing gives its tag where extended attributes' size would stand.
    const DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.EaSize : 0;
    return {std::wstring_view(info.FileName, info.FileNameLength / sizeof(wchar_t)),
            info.FileAttributes,
            tag,
            info.LastWriteTime.QuadPart,
            info.ChangeTime.QuadPart,
            static_cast<std::uint64_t>(info.EndOfFile.QuadPart),
            id};
}

bool is_refused_class(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// Hands the records of one batch to `take`; false when it answered false.
template <typename Record, typename Take>
bool take_batch(const std::vector<std::uint64_t>& buffer, Take& take) {
    const auto* record = reinterpret_cast<const unsigned char*>(buffer.data());
    while (true) {
        const auto& info = *reinterpret_cast<const Record*>(record);
        std::uint64_t id = 0;
        if constexpr (std::is_same_v<Record, FILE_ID_BOTH_DIR_INFO>) {
            id = static_cast<std::uint64_t>(info.FileId.QuadPart);
        }
        const ListingRecord entry = listed_entry(info, id);
        if (entry.name != L"." && entry.name != L".." && !take(entry)) {
            return false;
        }
        if (info.NextEntryOffset == 0) {
            return true;
        }
        record += info.NextEntryOffset;
    }
}

// Lists an open folder through a fresh handle of its own, so that each listing starts at the beginning,
// and hands the entries to `take` in the platform's order until it answers false. Answers false when
// the listing could not be read.
template <typename Take>
bool list(HANDLE folder, Take&& take) {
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
        const bool more =
            with_ids ? take_batch<FILE_ID_BOTH_DIR_INFO>(buffer, take) : take_batch<FILE_FULL_DIR_INFO>(buffer, take);
        if (!more) {
            return true;
        }
    }
}

}  // namespace

bool read_listing(HANDLE folder, std::vector<FolderEntry>& entries) {
    return list(folder, [&](const ListingRecord& entry) {
        entries.push_back(
            {Name(entry.name), entry.attributes, entry.tag, entry.modified, entry.changed, entry.size, entry.id});
        return true;
    });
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
    const DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.EaSize : 0;
    return ListedAttributes{info.FileAttributes, tag};
}

}  // namespace tarvelo::file_tree
