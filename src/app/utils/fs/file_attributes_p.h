// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/utils/fs/file_attributes.h"
#include "app/utils/fs/file_tree_p.h"

// The two halves of carrying a file's attributes, which each platform gives: read them from an open file,
// and put them on another open file.
namespace tarvelo::file_tree {

/// The attributes of the open file, read from the file itself, never by its name again.
FileAttributes read_attributes(FileRef file);

/// Gives the open file, just created for writing (with 0666 less the umask on POSIX), the permissions of
/// `attributes` less what the user's umask takes away, never more, and its extras; everything but the times,
/// which change with every write.
Carried carry_attributes(FileRef file, const FileAttributes& attributes);

/// Gives the open file what waits until it is about to stand at its name: the times of `attributes`, which a
/// write would change (and on Windows the hidden attribute, which a temporary file has of its own until then);
/// false when it could not.
bool carry_last(FileRef file, const FileAttributes& attributes);

}  // namespace tarvelo::file_tree
