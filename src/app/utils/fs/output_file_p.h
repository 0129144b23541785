// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>

#include "app/utils/fs/file_tree.h"
#include "app/utils/fs/file_tree_p.h"

// What output_file.cpp shares with its platform's file (output_file_posix.cpp or output_file_windows.cpp).
namespace tarvelo::output_file {

/// A hidden name of this program's temporary files, random, of fixed length: a target whose name fills the
/// file system's limit still gets one.
file_tree::Name temporary_name();

/// True for a name that `temporary_name` could have given.
bool is_temporary_name(file_tree::NameView name);

/// True for a target that this system would take for something other than a file of that name (on Windows,
/// a device name such as CON or LPT1, with any extension); such a target is never written.
bool is_refused_target(const std::filesystem::path& target);

/// A file in the folder without any name, for writing; none open where the file system cannot make one.
file_tree::NativeHandle create_unnamed_file(file_tree::FolderRef folder);

/// A file created for writing only if no entry had its name, hidden from others until it is committed.
struct NewFile {
    file_tree::NativeHandle file;  ///< none open when nothing was created
    bool name_taken = false;       ///< the name was in use: another name may succeed
};
NewFile create_named_file(file_tree::FolderRef folder, const std::filesystem::path& folder_path,
                          const file_tree::Name& name);

}  // namespace tarvelo::output_file
