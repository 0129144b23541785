// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/message_details.h"

#include <algorithm>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QStandardItemModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolTip>
#include <QTreeView>

namespace tarvelo::message_details {
namespace {

// Wide enough for a picture's path as most are written: a user's folder, a folder of pictures or two, a camera's
// file name ("C:\Users\María José\Pictures\Vacaciones en la playa 2024\IMG_20240812_183455.jpg").
constexpr int common_path_characters = 80;
constexpr int shown_rows = 12;

// Qt's box is never wider than this (its own limit for a screen), whatever its contents ask.
int widest_box(const QWidget* box) {
    const QScreen* screen = box->screen();
    const int screen_width = screen != nullptr ? screen->availableGeometry().width() : 1024;
    return screen_width <= 1024 ? screen_width : std::min(screen_width - 480, 1000);
}

// A heading wraps at the view's width; a path keeps its one row, which the view cuts in its middle. Where a row is
// cut, its tooltip holds it whole.
class Rows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        QStyleOptionViewItem shown = option;
        initStyleOption(&shown, index);
        if (is_cut(shown, view)) {
            QToolTip::showText(event->globalPos(), shown.text, view);
        } else {
            QToolTip::hideText();
        }
        return true;
    }

    // A tree view asks how high a row is for no width: a heading is measured at its column's width, at which it
    // wraps (headings stand at the left edge, with no indent).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem sized = option;
        if (const auto* tree = qobject_cast<const QTreeView*>(option.widget); tree && !index.parent().isValid()) {
            sized.rect = QRect(0, 0, tree->columnWidth(0), option.fontMetrics.height());  // valid, for the style
        }
        return QStyledItemDelegate::sizeHint(sized, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.parent().isValid()) {
            option->features &= ~QStyleOptionViewItem::WrapText;
        }
    }

private:
    static bool is_cut(const QStyleOptionViewItem& shown, const QWidget* view) {
        if (shown.features.testFlag(QStyleOptionViewItem::WrapText)) {
            return false;
        }
        const QStyle* style = view->style();
        const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, view);
        return shown.fontMetrics.horizontalAdvance(shown.text) > text.width() - margins;
    }
};

// The rows' heights are kept from when they were laid out: they are laid out again at each new width, at which the
// headings wrap. (A tree view over a model of items: the Windows build's Qt has no QTreeWidget.)
class Tree : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTreeView::resizeEvent(event);
        doItemsLayout();
    }
};

// The selected rows whole, in the order shown, one a line.
void copy_selection(const QTreeView* tree) {
    const QAbstractItemModel* rows = tree->model();
    const QItemSelectionModel* selection = tree->selectionModel();
    QStringList lines;
    const auto take = [&](const QModelIndex& row) {
        if (selection->isSelected(row)) {
            lines.append(row.data().toString());
        }
    };
    for (int heading = 0; heading < rows->rowCount(); ++heading) {
        const QModelIndex group = rows->index(heading, 0);
        take(group);
        for (int path = 0; path < rows->rowCount(group); ++path) {
            take(rows->index(path, 0, group));
        }
    }
    if (!lines.isEmpty()) {
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    }
}

void add_action(QTreeView* tree, const QString& text, QKeySequence::StandardKey keys,
                const std::function<void()>& act) {
    auto* action = new QAction(text, tree);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(action, &QAction::triggered, tree, act);
    tree->addAction(action);
}

QStandardItem* row_of(const QString& text) {
    auto* row = new QStandardItem(text);
    row->setEditable(false);
    return row;
}

QTreeView* make_rows(const QString& details, QWidget* parent) {
    auto* tree = new Tree(parent);
    tree->setObjectName(QStringLiteral("details_view"));
    tree->setAccessibleName(QStringLiteral("Detalles"));
    auto* rows = new QStandardItemModel(tree);
    rows->setHorizontalHeaderLabels({tree->accessibleName()});  // what a screen reader names its one column
    QStandardItem* heading = nullptr;
    for (const QString& line : details.split(QLatin1Char('\n'))) {
        const auto start = std::find_if(line.begin(), line.end(), [](QChar c) { return !c.isSpace(); });
        if (start == line.end()) {
            continue;  // a blank line between groups, which the rows' indent shows already
        }
        const QString text(start, line.end() - start);
        if (start != line.begin() && heading != nullptr) {
            heading->appendRow(row_of(text));
        } else {
            heading = row_of(text);
            QFont bold = tree->font();
            bold.setBold(true);
            heading->setFont(bold);
            rows->appendRow(heading);
        }
    }
    tree->setModel(rows);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setWordWrap(true);
    tree->setTextElideMode(Qt::ElideMiddle);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setItemDelegate(new Rows(tree));
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    add_action(tree, QStringLiteral("Copiar"), QKeySequence::Copy, [tree] { copy_selection(tree); });
    add_action(tree, QStringLiteral("Seleccionar todo"), QKeySequence::SelectAll, [tree] { tree->selectAll(); });
    tree->expandAll();

    const QFontMetrics metrics = tree->fontMetrics();
    const int frame = 2 * tree->frameWidth();
    const int scroll_bar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    const int common = metrics.averageCharWidth() * common_path_characters + tree->indentation() + frame + scroll_bar;
    // The box keeps its margins within its widest.
    tree->setMinimumWidth(std::min(common, widest_box(parent->window()) - 60));
    tree->setMinimumHeight(metrics.lineSpacing() * shown_rows + frame);
    return tree;
}

}  // namespace

void set(QMessageBox& box, const QString& details) {
    box.setDetailedText(details);
    // Qt shows the details in a box of its own making, wrapped at the message's width; its rows take that box's
    // place, and Qt's text stays behind them for the box to copy.
    auto* qt_text = box.findChild<QTextEdit*>();
    QWidget* area = qt_text != nullptr ? qt_text->parentWidget() : nullptr;
    if (area == nullptr || area->layout() == nullptr) {
        return;
    }
    qt_text->hide();
    area->layout()->addWidget(make_rows(details, area));
}

}  // namespace tarvelo::message_details
