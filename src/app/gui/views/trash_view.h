#pragma once

#include <cstdint>

#include <QFrame>
#include <QPointer>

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
    /// Closes the dialog, makes the button busy and starts the worker thread.
    void start_clean(ConfirmationDialog* dialog);
    /// Brings the button back and refreshes the status line; runs on the UI thread after an emptying.
    void finish();

private:
    void _build_ui();
    void _separator();
    /// Body of the worker thread: it touches no widget, and hands `finish` to the UI thread.
    static void _clean(QPointer<TrashView> view);

    QFrame* card = nullptr;
    QLabel* description_label = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* clean_button = nullptr;
};

}  // namespace tarvelo
