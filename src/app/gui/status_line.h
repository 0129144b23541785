// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class QColor;
class QLabel;
class QString;
class QWidget;

// A card's status line: what it says, in which colour, and the controls that screen readers describe by it.
namespace tarvelo::status_line {

/// A status line: bold, size 13, reading "Estado: —" in the default text colour until set.
QLabel* make(QWidget* parent);

/// Gives `control` the status line's text as its description to screen readers, kept current by `set`.
void describe(QWidget* control, QLabel* status_line);

/// Sets a status line's text and colour together; the controls described by it follow, and are announced.
void set(QLabel* status_line, const QString& text, const QColor& colour);

/// Sets a cleaning card's status line from a fresh count: "Estado: error al consultar" in red when it could not
/// be read, `nothing_text` in the muted colour when it is 0, else `count_text` of it in the strong colour.
void set_count(QLabel* status_line, bool ok, std::optional<std::int64_t> count, const QString& nothing_text,
               const std::function<QString(std::int64_t)>& count_text);

}  // namespace tarvelo::status_line
