// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/status_line.h"

#include <vector>

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointer>

#include "app/gui/colours.h"

namespace tarvelo::status_line {
namespace {

// A status line, with the controls that a screen reader describes by it.
class StatusLine : public QLabel {
public:
    using QLabel::QLabel;

    std::vector<QPointer<QWidget>> described;
};

// The status line is read to a screen reader as the description of the controls that act on it. Qt 6.4 has no
// announcement of its own: a new description is announced on each control (Qt sends DescriptionChanged), an
// unchanged one is not.
void describe_as(QWidget* control, const QString& status) {
    if (control->accessibleDescription() != status) {
        control->setAccessibleDescription(status);
    }
}

}  // namespace

QLabel* make(QWidget* parent) {
    auto* line = new StatusLine(QStringLiteral("Estado: —"), parent);
    QFont font = line->font();
    font.setPixelSize(13);
    font.setBold(true);
    line->setFont(font);
    line->setObjectName(QStringLiteral("status_label"));
    return line;
}

void describe(QWidget* control, QLabel* status_line) {
    if (auto* line = dynamic_cast<StatusLine*>(status_line)) {
        line->described.emplace_back(control);
        describe_as(control, line->text());
    }
}

void set(QLabel* status_line, const QString& text, const QColor& colour) {
    status_line->setText(text);
    colours::set_text_colour(status_line, colour);
    if (const auto* line = dynamic_cast<const StatusLine*>(status_line)) {
        for (const QPointer<QWidget>& control : line->described) {
            if (control) {
                describe_as(control, text);
            }
        }
    }
}

void set_count(QLabel* status_line, bool ok, std::optional<std::int64_t> count, const QString& nothing_text,
               const std::function<QString(std::int64_t)>& count_text) {
    if (!ok) {
        set(status_line, QStringLiteral("Estado: error al consultar"), colours::from_hex(colours::ERROR_RED));
    } else if (count.value_or(0) == 0) {
        set(status_line, nothing_text, colours::shown(colours::MUTED_TEXT));
    } else {
        set(status_line, count_text(*count), colours::shown(colours::STRONG_TEXT));
    }
}

}  // namespace tarvelo::status_line
