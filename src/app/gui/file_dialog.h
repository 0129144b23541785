// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QString>

class QWidget;

// The system's file-open and folder dialogs, which block until closed. Tests queue the next results
// instead, an empty one standing for a cancelled dialog.
namespace tarvelo::file_dialog {

enum class Kind { open_file, folder };

/// The system's file-open dialog with no title or filter, opened where the system would open it for a new program
/// (the user's pictures, else the home) or where the last pick of this run was made: the picked file, or an empty
/// text when cancelled.
QString get_open_file_name(QWidget* parent);

/// The system's folder dialog with nothing given but where it opens, as the file-open dialog: the picked folder, or
/// an empty text when cancelled.
QString get_existing_directory(QWidget* parent);

/// For tests: the next file-open dialog is not shown and gives `file_name` (empty: cancelled); queues up.
void set_next_file_name(const QString& file_name);

/// For tests: the next folder dialog is not shown and gives `directory` (empty: cancelled); queues up.
void set_next_directory(const QString& directory);

/// For tests: which dialogs took a queued result so far, oldest first; forgets them.
std::vector<Kind> take_asked();

}  // namespace tarvelo::file_dialog
