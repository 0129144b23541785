// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/main_window.h"

#include <utility>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/gui/card_holder.h"
#include "app/gui/card_look.h"
#include "app/gui/colours.h"
#include "app/gui/dark_style.h"
#include "app/gui/registry.h"
#include "app/gui/sized_label.h"

namespace tarvelo {
namespace {

constexpr int holder_side_space = 10;
constexpr int holder_vertical_space = 14;

QFrame* build_header(QWidget* parent) {
    auto* header = new QFrame(parent);
    header->setObjectName(QStringLiteral("header"));
    header->setAccessibleName(QStringLiteral("Tarvelo"));
    header->setAccessibleDescription(QStringLiteral("Utilidades de escritorio"));
    colours::set_background(header, colours::from_hex(colours::FRAME_BACKGROUND));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 14, 0, 12);
    layout->setSpacing(0);

    QLabel* title = sized_label::make(QStringLiteral("Tarvelo"), 24, true, header);
    title->setObjectName(QStringLiteral("header_title"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(2);

    QLabel* subtitle = sized_label::make(QStringLiteral("Utilidades de escritorio"), 13, false, header);
    subtitle->setObjectName(QStringLiteral("header_subtitle"));
    colours::set_text_colour(subtitle, colours::shown(colours::MUTED_TEXT));
    layout->addWidget(subtitle, 0, Qt::AlignHCenter);
    return header;
}

QLineEdit* build_search_entry(QWidget* container) {
    auto* entry = new QLineEdit(container);
    entry->setObjectName(QStringLiteral("search_entry"));
    entry->setPlaceholderText(QStringLiteral("Buscar utilidad (limpiar, imagen, webp, papelera…)"));
    entry->setFixedHeight(36);
    entry->setAccessibleName(QStringLiteral("Buscar utilidad"));
    return entry;
}

}  // namespace

MainWindow::MainWindow() {
    dark_style::install();

    setWindowTitle(QStringLiteral("Tarvelo"));
    setMinimumSize(700, 520);
    setFixedSize(900, 600);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(build_header(central));

    auto* search_container = new QFrame(central);
    auto* search_layout = new QVBoxLayout(search_container);
    search_layout->setContentsMargins(20, 12, 20, 6);
    search_entry = build_search_entry(search_container);
    search_layout->addWidget(search_entry);
    layout->addWidget(search_container);
    search_entry->installEventFilter(this);
    connect(search_entry, &QLineEdit::textChanged, this, &MainWindow::on_search_text_changed);

    auto* scroll_space = new QVBoxLayout;
    scroll_space->setContentsMargins(10, 8, 10, 16);
    scroll = new QScrollArea(central);
    scroll->setObjectName(QStringLiteral("scroll"));
    scroll->setAccessibleName(QStringLiteral("Utilidades"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from the search box straight to the cards' controls; the area scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 12px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 6px; min-height: 32px; }"
                       "QScrollBar::handle:vertical:hover { background: %2; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(QLatin1String(colours::SCROLL_HANDLE), QLatin1String(colours::CONTROL_EDGE)));

    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* canvas_layout = new QVBoxLayout(canvas);
    canvas_layout->setContentsMargins(0, 0, 0, 0);
    content = new QFrame(canvas);
    content->setObjectName(QStringLiteral("content"));
    // At its own size: the scroll area scrolls rather than squeezing the cards.
    content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(holder_side_space, 0, holder_side_space, 0);
    column->setSpacing(0);
    canvas_layout->addWidget(content, 0, Qt::AlignHCenter | Qt::AlignTop);
    canvas_layout->addStretch(1);
    scroll->setWidget(canvas);
    scroll_space->addWidget(scroll);
    layout->addLayout(scroll_space, 1);

    setCentralWidget(central);

    utility_wrappers.clear();
    render_utilities();
    follow_keyboard_focus();
}

void MainWindow::render_utilities() {
    for (const registry::UtilityEntry& entry : registry::UTILITIES) {
        auto* holder = new CardHolder(content, registry::search_text(entry));
        holder->setObjectName(QString::fromUtf8(entry.id.data(), static_cast<qsizetype>(entry.id.size())));
        place_holder(holder);
        holder->setFixedWidth(MAX_CARD_WIDTH);
        entry.view(holder);
        utility_wrappers.push_back(holder);
    }
}

void MainWindow::place_holder(CardHolder* holder) {
    auto* column = static_cast<QVBoxLayout*>(content->layout());
    column->addSpacing(holder_vertical_space);
    column->addWidget(holder);
    column->addSpacing(holder_vertical_space);
    holder->show();
}

void MainWindow::filter_utilities(QKeyEvent* /*event*/) {
    const QString query = registry::query_from(search_entry->text());
    QLayout* column = content->layout();
    // Every holder leaves the column before any comes back, so the shown ones keep catalogue order. A holder that
    // comes back is never hidden meanwhile, so that a control of its card keeps the keyboard focus.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item;
    }
    for (CardHolder* holder : utility_wrappers) {
        if (registry::matches_query(holder->search_text, query)) {
            place_holder(holder);
        } else {
            holder->hide();
        }
    }
}

// A key filters on its release, as it always has. Text that changes otherwise (cut or pasted through the menu or
// the mouse, undone, set by a screen reader) has no key release to wait for, and filters at once.
void MainWindow::on_search_text_changed() {
    if (key_down_in_search) {
        text_awaits_release = true;
    } else {
        filter_utilities();
    }
}

void MainWindow::watch_search_keys(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            key_down_in_search = true;
            break;
        case QEvent::KeyRelease:
            key_down_in_search = false;
            text_awaits_release = false;
            filter_utilities(static_cast<QKeyEvent*>(event));
            break;
        case QEvent::FocusOut:
            // The release goes wherever the focus is by then: the text that the press changed filters now.
            key_down_in_search = false;
            if (std::exchange(text_awaits_release, false)) {
                filter_utilities();
            }
            break;
        default:
            break;
    }
}

// A push button outside a dialog answers only Space; Enter, which Windows users press, clicks it too. Dialogs keep
// their own default buttons, and Enter in the search box does nothing.
bool MainWindow::press_on_enter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button == nullptr || event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    // A key held down repeats: only its first press clicks, as a release of Space would.
    if (!key->isAutoRepeat() && button->isEnabled()) {
        button->click();
    }
    return true;
}

void MainWindow::follow_keyboard_focus() {
    for (QWidget* control : content->findChildren<QWidget*>()) {
        if ((control->focusPolicy() & Qt::TabFocus) != 0) {
            control->installEventFilter(this);
        }
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_entry) {
        watch_search_keys(event);
    } else if (press_on_enter(watched, event)) {
        return true;
    } else if (event->type() == QEvent::FocusIn) {
        // The scroll area scrolls by itself only when Tab moves between its own controls, not when the focus
        // comes in from the search box or wraps round; a click or a busy card's hold on the focus moves nothing.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
            scroll->ensureWidgetVisible(static_cast<QWidget*>(watched));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace tarvelo
