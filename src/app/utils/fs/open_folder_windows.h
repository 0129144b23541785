// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <windows.h>

#include "app/utils/fs/windows_file.h"
#include "app/utils/fs/windows_listing.h"

// What the file tree holds open on Windows: handles, and a walk's folders with their listings.
namespace tarvelo::file_tree {

/// An open folder as the primitives take it: its handle.
using FolderRef = HANDLE;

/// A file opened for a whole read, and the handle that the primitives take.
using OpenFile = windows_file::Handle;
using FileRef = HANDLE;

/// The handle that a native handle of the file tree holds.
inline HANDLE ref_of(const NativeHandle& native) {
    return windows_file::handle_of(native.get());
}

/// A folder of a walk, pinned by its handle: nobody can rename, delete or replace it while it is open.
using OpenFolder = windows_file::Handle;

inline FolderRef ref_of(const OpenFolder& folder) {
    return folder.get();
}

inline bool is_open(const OpenFolder& folder) {
    return folder.valid();
}

/// Every folder from a walk's top down stays open: its handle is what pins it.
inline constexpr std::size_t open_levels = std::numeric_limits<std::size_t>::max();

using ListedEntry = FolderEntry;

/// A folder's listing as the work reads it: the whole of it at the first entry asked for, through a listing
/// handle of its own, since the folder's handle stays open and pins the folder anyway.
class Listing {
public:
    /// The next entry, or null at the end of the listing and when it could not be read (`failed`).
    const ListedEntry* next(OpenFolder& folder);

    /// Nothing to do: the whole listing is read at its first entry.
    void keep_rest(OpenFolder&) {}

    /// True once the listing could not be read to its end.
    bool failed() const { return failed_; }

private:
    std::vector<ListedEntry> entries_;
    std::size_t next_ = 0;
    bool read_ = false;
    bool failed_ = false;
};

/// Where a folder lies: its volume, and whether it is a volume mounted on a folder, which is another file
/// system whatever volume it shows.
struct Place {
    std::uint64_t volume = 0;
    bool mount_point = false;
    bool same_mount(const Place& other) const { return !mount_point && !other.mount_point && volume == other.volume; }
};

}  // namespace tarvelo::file_tree
