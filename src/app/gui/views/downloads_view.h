// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tarvelo {

class ConfirmationDialog;

/// The Downloads card: how many entries are older than the age limit and how large they are, whether old
/// folders take part, and their deletion on a worker thread after confirmation.
class DownloadsView : public QFrame {
    Q_OBJECT
public:
    explicit DownloadsView(QWidget* master);

    /// Asks for a fresh status with the check box's value and shows it on the status line.
    void refresh_status();
    /// Asks for a fresh status, then opens an info dialog or the confirmation dialog.
    void on_button_clicked();
    void show_info_popup(const QString& title, const QString& message);
    /// `details`: a line for each entry that the count counted, shown on request.
    void show_confirmation(std::int64_t count, bool include_folders, const QStringList& details = {});
    /// Closes the dialog, makes the button busy and starts the worker thread; if none can be started, the
    /// button comes back and the error dialog opens.
    void start_clean(ConfirmationDialog* dialog, bool include_folders);
    /// Refreshes the status line with the check box's value of the moment; runs on the UI thread after a
    /// clean, once the button is back.
    void finish();

private:
    void _separator();
    /// Body of the worker thread: it touches no widget.
    static void _clean(bool include_folders);

    QFrame* card = nullptr;
    QLabel* description_label = nullptr;
    bool include_folders_var = false;
    QCheckBox* include_folders_checkbox = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* clean_button = nullptr;
};

}  // namespace tarvelo
