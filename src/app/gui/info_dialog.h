// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QString;
class QWidget;

namespace tarvelo {

/// A small message window that takes all input of the application until "Aceptar" or its close control
/// closes it. Opening it does not wait.
class InfoDialog : public QDialog {
    Q_OBJECT
public:
    InfoDialog(QWidget* parent, const QString& title, const QString& message);
};

/// Opens an info dialog as a child window of `parent` and returns at once; it deletes itself when closed.
InfoDialog* show_info_dialog(QWidget* parent, const QString& title, const QString& message);

}  // namespace tarvelo
