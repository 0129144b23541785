// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <QFrame>

class QLabel;
class QPushButton;

namespace tarvelo {

class ConfirmationDialog;

/// The Recycle Bin card: how many items the Recycle Bin holds, and its emptying on a worker thread after
/// confirmation.
class TrashView : public QFrame {
    Q_OBJECT
public:
    explicit TrashView(QWidget* master);

    /// Asks for a fresh status and shows it on the status line.
    void refresh_status();
    /// Asks for a fresh status, then opens an info dialog or the confirmation dialog; the status line stays.
    void on_button_clicked();
    void show_info(const QString& title, const QString& message);
    void show_confirmation(std::int64_t items);
    /// Closes the dialog, makes the button busy and starts the worker thread; if none can be started, the
    /// button comes back and the error dialog opens.
    void start_clean(ConfirmationDialog* dialog);
    /// Refreshes the status line; runs on the UI thread after an emptying, once the button is back.
    void finish();

private:
    void _build_ui();
    void _separator();
    /// Body of the worker thread: it touches no widget.
    static void _clean();

    QFrame* card = nullptr;
    QLabel* description_label = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* clean_button = nullptr;
};

}  // namespace tarvelo
