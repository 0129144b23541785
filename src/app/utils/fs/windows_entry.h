// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

#include "app/utils/fs/file_tree.h"
#include "app/utils/fs/windows_file.h"
#include "app/utils/fs/windows_listing.h"

// Entries opened on Windows relative to their open folder, and what tells that a handle is the very entry that
// its folder lists under the name.
namespace tarvelo::file_tree {

/// Whether an open follows a link or opens the link itself.
enum class Links { follow, open_itself };

/// An entry opened by name relative to its open folder, or the Win32 error that refused it.
struct Opened {
    windows_file::Handle handle;
    DWORD error = ERROR_SUCCESS;
};

/// Opens the entry `name` of the open folder `folder` (NtCreateFile with the folder as its root): the folder's
/// handle, not a path that could have been changed meanwhile, decides where the name is looked for, and the
/// name is taken as it stands (no trailing dot or space dropped, no device name such as CON read into it).
Opened open_child(HANDLE folder, NameView name, ACCESS_MASK access, ULONG share, Links links,
                  ULONG options = FILE_SEQUENTIAL_ONLY);

/// Where an open entry really lies, links resolved; nothing when the system cannot tell.
std::optional<std::wstring> final_path(HANDLE handle);

/// The folder above a final path (`\\?\C:\a\b`, `\\?\UNC\server\share\a`), or the path itself at its volume's top.
std::wstring parent_of_final_path(std::wstring_view path);

/// The entry `name` of an open folder, opened as itself (a link is never followed) and known to be that very
/// entry, as its folder lists it (`listed`, when the caller has read the listing already); `error` tells why not.
Opened open_itself(HANDLE folder, NameView name, ACCESS_MASK access, ULONG share, ULONG options = FILE_SEQUENTIAL_ONLY,
                   std::optional<ListedAttributes> listed = std::nullopt);

}  // namespace tarvelo::file_tree
