// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// What file_tree_windows.cpp decides from a reparse point, laid open for its tests.
namespace tarvelo::file_tree {

/// What a reparse point makes of an entry: nothing (no reparse point), a link to another name (symbolic link,
/// junction), a volume mounted on a folder (another file system), or a data-bearing file or folder (cloud
/// placeholder, deduplicated file) that is what it looks like.
enum class ReparseKind { none, link, mount, data };

/// The kind of a reparse point from its tag and, for a junction, the name it stands for (`\??\Volume{…}\` for a
/// mounted volume); a name surrogate, or a point without a tag (as Wine shows links), is a link otherwise.
ReparseKind reparse_kind(unsigned long tag, std::wstring_view substitute);

}  // namespace tarvelo::file_tree
