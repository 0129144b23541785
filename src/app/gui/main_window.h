// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QMainWindow>

class QEvent;
class QFrame;
class QKeyEvent;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tarvelo {

class CardHolder;

/// Width in pixels of every card holder.
inline constexpr int MAX_CARD_WIDTH = 820;

/// The app's one window: a header, the search box and one card per utility of the catalogue.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();

    /// Builds a holder and a card for each catalogue entry, in catalogue order.
    void render_utilities();

    /// Shows the holders whose search text holds the search box's query, in catalogue order.
    void filter_utilities(QKeyEvent* event = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place_holder(CardHolder* holder);
    /// Filters at once unless a key pressed in the search box changed the text: that filters on its release.
    void on_search_text_changed();
    void watch_search_keys(QEvent* event);
    /// Clicks a focused push button of the window on Enter; answers whether the key was taken.
    static bool press_on_enter(QObject* watched, QEvent* event);
    /// Scrolls a card's control into view whenever the keyboard moves the focus to it.
    void follow_keyboard_focus();

    QLineEdit* search_entry = nullptr;
    QScrollArea* scroll = nullptr;
    QFrame* content = nullptr;
    std::vector<CardHolder*> utility_wrappers;
    bool key_down_in_search = false;
    bool text_awaits_release = false;
};

}  // namespace tarvelo
