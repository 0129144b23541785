// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/file_dialog.h"

#include <algorithm>
#include <deque>
#include <utility>

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScrollBar>
#include <QTreeView>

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

// Qt's own dialog, used where the desktop offers none of its own, writes its dates in the system's locale,
// which need not be Spanish: they are written again in the app's locale.
class SpanishDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        constexpr int date_column = 3;
        if (role == Qt::DisplayRole && index.column() == date_column) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt's own dialog sizes the columns of its detailed view for English headers, so that "Última modificación" is
// cut. Once its widgets have their sizes, just before it first shows, each column is made as wide as its
// header and the dialog as wide as its columns.
class WholeHeaders : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            widen(static_cast<QWidget*>(watched));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void widen(QWidget* dialog) {
        auto* view = dialog->findChild<QTreeView*>();
        if (view == nullptr) {
            return;
        }
        QHeaderView* header = view->header();
        for (int section = 0; section < header->count(); ++section) {
            header->resizeSection(section, std::max(header->sectionSize(section), header->sectionSizeHint(section)));
        }
        // The dialog's splitter may share what it gains with its side bar: a few rounds reach the width needed.
        for (int round = 0; round < 4 && view->viewport()->width() < header->length(); ++round) {
            dialog->resize(dialog->width() + header->length() - view->viewport()->width(), dialog->height());
        }
    }
};

// Qt's own dialog where the desktop offers none, which the app dresses in Spanish; the platform's dialog
// otherwise, which takes nothing of this.
QString run(QWidget* parent, QFileDialog::FileMode mode) {
    QFileDialog dialog(parent);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory) {
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    dialog.setProxyModel(new SpanishDates(&dialog));
    WholeHeaders whole_headers;
    dialog.installEventFilter(&whole_headers);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString get_open_file_name(QWidget* parent) {
    if (!next_file_names.empty()) {
        asked.push_back(Kind::open_file);
        return take_front(next_file_names);
    }
    return run(parent, QFileDialog::ExistingFile);
}

QString get_existing_directory(QWidget* parent) {
    if (!next_directories.empty()) {
        asked.push_back(Kind::folder);
        return take_front(next_directories);
    }
    return run(parent, QFileDialog::Directory);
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
