// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/file_dialog.h"

#include <algorithm>
#include <deque>
#include <utility>

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTreeView>

namespace tarvelo::file_dialog {
namespace {

// Only the UI thread opens dialogs, so these need no lock.
std::deque<QString> next_file_names;
std::deque<QString> next_directories;
std::vector<Kind> asked;
QString last_folder;  // where the last dialog of this run that picked something ended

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

// Qt's own dialog sizes the columns of its detailed view for English headers and short contents, so that
// "Última modificación" and a type such as "imagen PNG" are cut. Once its widgets have their sizes, just before it
// first shows, each column is made as wide as its header, and then, whenever the folder's rows arrive or change,
// every column but the names (which Qt cuts in their middle) as wide as what it shows; the dialog grows as wide as
// its columns, within the screen.
class WholeColumns : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && dialog == nullptr) {
            dialog = static_cast<QWidget*>(watched);
            if (auto* view = dialog->findChild<QTreeView*>()) {
                fit_headers(view);
                follow_rows(view);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit_headers(QTreeView* view) const {
        QHeaderView* header = view->header();
        for (int section = 0; section < header->count(); ++section) {
            header->resizeSection(section, std::max(header->sectionSize(section), header->sectionSizeHint(section)));
        }
        widen_dialog(view);
    }

    // Rows arrive and are filled in by a thread of Qt's: fitted once the events of each batch are handled.
    void follow_rows(QTreeView* view) {
        const auto refit = [this, view] {
            if (!fit_pending) {
                fit_pending = true;
                QMetaObject::invokeMethod(
                    this,
                    [this, view] {
                        fit_pending = false;
                        fit_contents(view);
                    },
                    Qt::QueuedConnection);
            }
        };
        QAbstractItemModel* model = view->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, refit);
        connect(model, &QAbstractItemModel::dataChanged, this, refit);
        connect(model, &QAbstractItemModel::layoutChanged, this, refit);
        connect(model, &QAbstractItemModel::modelReset, this, refit);
    }

    void fit_contents(QTreeView* view) const {
        QHeaderView* header = view->header();
        const QAbstractItemView* items = view;  // where the width of what a column shows is public
        constexpr int name_column = 0;
        for (int section = name_column + 1; section < header->count(); ++section) {
            const int shown = items->sizeHintForColumn(section);
            if (!header->isSectionHidden(section) && shown > header->sectionSize(section)) {
                header->resizeSection(section, shown);
            }
        }
        widen_dialog(view);
    }

    void widen_dialog(QTreeView* view) const {
        const QHeaderView* header = view->header();
        const QScreen* screen = dialog->screen();
        const int widest = screen != nullptr ? screen->availableGeometry().width() : dialog->width();
        // The dialog's splitter may share what it gains with its side bar: a few rounds reach the width needed.
        for (int round = 0; round < 4 && view->viewport()->width() < header->length() && dialog->width() < widest;
             ++round) {
            const int wanted = dialog->width() + header->length() - view->viewport()->width();
            dialog->resize(std::min(wanted, widest), dialog->height());
        }
    }

    QWidget* dialog = nullptr;
    bool fit_pending = false;
};

// Where a dialog starts when none has picked anything yet: where the system keeps the user's pictures (Windows'
// Pictures, xdg-user-dirs' XDG_PICTURES_DIR), or the home when that is no folder. Qt would start in the working
// directory, the installation folder when the app is started from the Start menu. Later dialogs start where the
// last pick was made, as long as that is still a folder.
QString starting_folder() {
    for (const QString& folder : {last_folder, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return QDir::homePath();
}

// Qt's own dialog where the desktop offers none, which the app dresses in Spanish; the platform's dialog
// otherwise, which takes nothing of this.
QString run(QWidget* parent, QFileDialog::FileMode mode) {
    QFileDialog dialog(parent);
    dialog.setDirectory(starting_folder());
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory) {
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    dialog.setProxyModel(new SpanishDates(&dialog));
    WholeColumns whole_columns;
    dialog.installEventFilter(&whole_columns);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    last_folder = dialog.directory().absolutePath();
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
