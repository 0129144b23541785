// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QString>

namespace tarvelo {

/// A one-line label for a text that may be wider than the label, such as a path: what does not fit is cut from
/// the middle, so that both its start and its end show, and the whole text is its tooltip and its name to
/// screen readers. It is cut again whenever its width or font changes while it shows, and when it is shown.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    /// Shows `text`, cut to the label's width where it does not fit.
    void set_full_text(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString whole;
};

}  // namespace tarvelo
