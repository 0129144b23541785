// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/file_attributes_p.h"
#include "app/utils/fs/output_file.h"
#include "app/utils/fs/output_file_p.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>

#include "app/utils/fs/windows_file.h"

namespace tarvelo::output_file {
namespace {

using windows_file::native_of;
using windows_file::same_ignoring_case;

// Marks the open file to go when its last handle closes, or takes the mark back.
bool set_delete_on_close(HANDLE file, bool delete_on_close) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(delete_on_close ? TRUE : FALSE)};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Renames the open file over `target`, replacing whatever entry stands there (a link as itself).
bool rename_over(HANDLE file, const std::wstring& target) {
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    std::vector<std::uint64_t> buffer((sizeof(FILE_RENAME_INFO) + name_bytes + sizeof(std::uint64_t) - 1) /
                                      sizeof(std::uint64_t));  // 8-byte aligned, as the structure needs
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(rename->FileName, target.c_str(), name_bytes);
    return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t))) != 0;
}

}  // namespace

bool is_refused_target(const std::filesystem::path& target) {
    // The device names stand for their devices whatever extension follows them, and trailing spaces before
    // the first full stop are not read.
    const std::wstring name = target.filename().native();
    std::wstring_view base = std::wstring_view(name).substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ') {
        base.remove_suffix(1);
    }
    static constexpr std::wstring_view devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const std::wstring_view device : devices) {
        if (same_ignoring_case(base, device)) {
            return true;
        }
    }
    // COM1 to COM9 and LPT1 to LPT9, and the superscript digits that Windows reads as digits there.
    if (base.size() == 4 &&
        (same_ignoring_case(base.substr(0, 3), L"COM") || same_ignoring_case(base.substr(0, 3), L"LPT"))) {
        const wchar_t digit = base[3];
        return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
    }
    return false;
}

file_tree::NativeHandle create_unnamed_file(file_tree::FolderRef) {
    return {};
}

NewFile create_named_file(file_tree::FolderRef, const std::filesystem::path& folder_path, const file_tree::Name& name) {
    // Hidden, shared with nobody, and marked to go when its handle closes, also when the process is killed,
    // until the commit takes the mark back just before the rename.
    const std::wstring path =
        windows_file::child_path(folder_path.empty() ? std::filesystem::path(L".") : folder_path, name);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return {file_tree::NativeHandle{}, error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS};
    }
    if (!set_delete_on_close(file, true)) {
        CloseHandle(file);
        DeleteFileW(path.c_str());
        return {file_tree::NativeHandle{}, false};
    }
    return {file_tree::NativeHandle(native_of(file)), false};
}

bool PendingFile::write(const void* data, std::size_t size) {
    failed_ = failed_ || !windows_file::write_exactly(file_tree::ref_of(file_), static_cast<const char*>(data), size);
    return !failed_;
}

void PendingFile::discard() {
    if (!file_) {
        return;
    }
    set_delete_on_close(file_tree::ref_of(file_), true);
    file_ = {};
    temporary_.clear();
}

std::optional<file_tree::FileIdentity> PendingFile::commit() {
    if (!file_ || failed_) {
        discard();
        return std::nullopt;
    }
    const HANDLE file = file_tree::ref_of(file_);
    // It takes the target's place as an ordinary, visible file; times left as they are (zero), unless its
    // source's travel: shared with nobody, it is no leftover that a sweep could take, whatever its times say.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!FlushFileBuffers(file) || !SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) ||
        !set_delete_on_close(file, false)) {
        discard();
        return std::nullopt;
    }
    if (!times_.times.empty() && !file_tree::carry_last(file, times_)) {
        carried_all_ = false;
    }
    // Renamed through its own handle, so that what takes the target's place is this very file. Its identity is
    // read after the rename: on FAT and exFAT a file's ID comes from its directory entry, which the rename
    // may move. The flush after the rename is what puts the new entry on disk.
    // A WebP file that a preview pane or an indexer holds open refuses to be replaced for a moment.
    const std::wstring target = windows_file::extended_path(target_);
    if (windows_file::retry_while_locked(
            [&] { return rename_over(file, target) ? DWORD{ERROR_SUCCESS} : GetLastError(); },
            windows_file::BriefLocks::or_access_denied) != ERROR_SUCCESS) {
        discard();
        return std::nullopt;
    }
    temporary_.clear();
    const auto identity = FlushFileBuffers(file) ? windows_file::identity_of(file) : std::nullopt;
    file_ = {};
    return identity;
}

}  // namespace tarvelo::output_file
