// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <windows.h>

#include "app/utils/fs/file_tree.h"

// Folder listings on Windows, read from the folder's handle: each entry's kind, times, size and ID without
// opening it.
namespace tarvelo::file_tree {

/// An entry as its folder's listing shows it, apart from the entry itself.
struct ListedAttributes {
    DWORD attributes;
    DWORD tag;
};

/// The entry `name` as its folder lists it, asked of a fresh handle of the folder (a listing handle keeps the
/// first name it was asked for); nothing when the folder does not list it.
std::optional<ListedAttributes> listed_as(HANDLE folder, NameView name);

/// One entry of a listing, kept while the folder's subfolders are worked on.
struct FolderEntry {
    Name name;
    DWORD attributes;
    DWORD tag;
    std::int64_t modified;
    std::int64_t changed;
    std::uint64_t size;
    std::uint64_t id;
};

/// The whole listing of an open folder; false when it could not be read to its end.
bool read_listing(HANDLE folder, std::vector<FolderEntry>& entries);

}  // namespace tarvelo::file_tree
