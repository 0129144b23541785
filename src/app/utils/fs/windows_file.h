// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

#include "app/utils/fs/file_tree.h"
#include "app/utils/fs/owned_handle.h"

// What the Windows files of the platform layer share: an owned handle, the extended form of a path, and the
// identity of an open file.
namespace tarvelo::windows_file {

struct HandleTraits {
    using Value = HANDLE;
    static Value none() { return INVALID_HANDLE_VALUE; }
    static void close(Value handle) { CloseHandle(handle); }
};

/// A Win32 handle that closes itself. Moves, never copies.
using Handle = OwnedHandle<HandleTraits>;

/// The handle that the opaque native value of an open folder or file holds on Windows, and back.
inline HANDLE handle_of(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}
inline std::intptr_t native_of(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

/// Reads exactly `size` bytes from an open file, in calls of at most 1 GiB (what one ReadFile takes); false on an
/// error or when the file ends sooner.
bool read_exactly(HANDLE file, char* data, std::size_t size);

/// Writes all `size` bytes to an open file, in calls of at most 1 GiB; false on an error.
bool write_exactly(HANDLE file, const char* data, std::size_t size);

/// The path made absolute in the extended form (`\\?\C:\…`, `\\?\UNC\server\share\…`), with every separator a
/// backslash: Windows then takes each name as it stands (no trailing dot or space dropped, no device name
/// such as CON read into it) and lifts the 260-character limit.
std::wstring extended_path(const std::filesystem::path& path);

/// The extended path of the entry `name` in `folder`, with one backslash between them also when the folder is a
/// volume's top (`\\?\E:\`): after `\\?\` Windows takes an empty name as it stands, and refuses it.
std::wstring child_path(const std::filesystem::path& folder, std::wstring_view name);

/// The identity of an open file: its volume's serial number and its 128-bit file ID, or its 64-bit file
/// index where the file system gives no 128-bit ID (or a zero one); nothing when neither can be read. Where the
/// file system answers zero for every file, the identity is not `known()`.
std::optional<file_tree::FileIdentity> identity_of(HANDLE file);

/// Which errors count as another program's brief hold on a file.
enum class BriefLocks {
    sharing,           ///< a sharing or lock violation
    or_access_denied,  ///< those, and access denied, which replacing a file that another program holds open gives
};

/// Runs `attempt`, which answers its error (ERROR_SUCCESS when it succeeded), again while it fails for another
/// program's brief hold on the file: the search indexer, a thumbnailer, an antivirus scan or a sync client
/// often holds a fresh or old file for a few hundred milliseconds. At most 5 tries, 300 ms apart at most in
/// all; answers the last error.
DWORD retry_while_locked(const std::function<DWORD()>& attempt, BriefLocks locks = BriefLocks::sharing);

/// True for the errors that say that nothing stands at a path.
bool is_missing(DWORD error);

/// Whether two names are the same, compared as Windows compares file names: ordinally, without regard to case.
bool same_ignoring_case(std::wstring_view a, std::wstring_view b);

}  // namespace tarvelo::windows_file
