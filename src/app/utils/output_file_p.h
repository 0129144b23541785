// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

// What output_file.cpp asks of its platform's file (output_file_posix.cpp or output_file_windows.cpp).
namespace tarvelo::output_file {

/// A file created for writing only if no entry had its name, hidden from others until it is committed.
struct NewFile {
    int descriptor = -1;      ///< -1 when nothing was created
    bool name_taken = false;  ///< the name was in use: another name may succeed
};
NewFile create_new_file(const std::filesystem::path& path);

/// Closes the descriptor and deletes the file that it was created as.
void drop_new_file(int descriptor, const std::filesystem::path& path);

}  // namespace tarvelo::output_file
