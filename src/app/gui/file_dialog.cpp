// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/file_dialog.h"

#include <deque>
#include <utility>

#include <QFileDialog>

namespace tarvelo::file_dialog {
namespace {

// Only the UI thread opens dialogs, so these need no lock.
std::deque<QString> next_file_names;
std::deque<QString> next_directories;
std::vector<Kind> asked;

QString take_front(std::deque<QString>& queue) {
    QString front = std::move(queue.front());
    queue.pop_front();
    return front;
}

}  // namespace

QString get_open_file_name(QWidget* parent) {
    if (!next_file_names.empty()) {
        asked.push_back(Kind::open_file);
        return take_front(next_file_names);
    }
    return QFileDialog::getOpenFileName(parent);
}

QString get_existing_directory(QWidget* parent) {
    if (!next_directories.empty()) {
        asked.push_back(Kind::folder);
        return take_front(next_directories);
    }
    return QFileDialog::getExistingDirectory(parent);
}

void set_next_file_name(const QString& file_name) {
    next_file_names.push_back(file_name);
}

void set_next_directory(const QString& directory) {
    next_directories.push_back(directory);
}

std::vector<Kind> take_asked() {
    return std::exchange(asked, {});
}

}  // namespace tarvelo::file_dialog
