// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QString>

namespace tarvelo {

/// A label whose text wraps at its width, laid out once for each width and text it is asked about: a layout asks
/// a wrapped label its height for the same width many times over, and a QLabel lays its whole text out anew for
/// each question. With a maximum width, its size hints are the text laid out at that width, where a QLabel
/// tries several widths to find a pleasing one.
class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    mutable int asked_width = -1;
    mutable int answered_height = 0;
    mutable QString asked_text;
};

}  // namespace tarvelo
