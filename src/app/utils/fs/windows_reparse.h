// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include <windows.h>

// What the Windows file tree makes of an entry's attributes and reparse point.
namespace tarvelo::file_tree {

/// What a reparse point makes of an entry: nothing (no reparse point), a link to another name (symbolic link,
/// junction), a volume mounted on a folder (another file system), or a data-bearing file or folder (cloud
/// placeholder, deduplicated file) that is what it looks like.
enum class ReparseKind { none, link, mount, data };

/// The kind of a reparse point from its tag and, for a junction, the name it stands for (`\??\Volume{…}\` for a
/// mounted volume); a name surrogate, or a point without a tag (as Wine shows links), is a link otherwise.
ReparseKind reparse_kind(unsigned long tag, std::wstring_view substitute);

/// A reparse point whose tag makes it stand for another name (symbolic link, junction, mount point) is not
/// the file or folder it looks like, and so is one that gives no tag (as Wine does for links to folders);
/// data-bearing ones such as cloud placeholders and deduplicated files are the files and folders they look like.
bool is_name_surrogate(DWORD attributes, DWORD tag);

/// The attributes and reparse tag of an open entry; nothing when they cannot be read.
std::optional<FILE_ATTRIBUTE_TAG_INFO> attributes_of(HANDLE handle);

/// What an open entry is, told apart where its reparse point decides it.
ReparseKind reparse_kind_of(HANDLE entry, const FILE_ATTRIBUTE_TAG_INFO& attributes);

}  // namespace tarvelo::file_tree
