// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/message_box.h"

#include <algorithm>
#include <deque>
#include <utility>

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/gui/colours.h"
#include "app/gui/message_details.h"

namespace tarvelo::message_box {
namespace {

// Every public box function goes through show, which first looks in a queue of prepared answers.
// If one waits, the box is recorded in a list and answered without opening; otherwise a real
// message box with a freshly drawn icon blocks until it is closed. The queue and the list are
// shared by the whole process, so answers must be queued before the call that uses them, and
// unused ones stay for later boxes.
struct Answer {
    QMessageBox::StandardButton button;
    std::function<void()> while_open;
};

// Only the UI thread shows boxes, so these need no lock.
std::deque<Answer> next_answers;
// Holds only boxes answered from the queue; one that really opens is not recorded.
std::vector<Shown> shown;

constexpr qreal icon_side = 32;

// The box's icon drawn for its screen's pixels: the style's own are small bitmaps, which a scaled screen shows
// enlarged and jagged.
QPixmap crisp_icon(Kind kind, const QWidget* box) {
    const qreal ratio = box->devicePixelRatioF();
    // At a ratio of 1.5 this is 48 by 48 pixels, while the drawing below still uses coordinates
    // from 0 to 32, because the ratio is set before the painter starts.
    QPixmap icon(QSizeF(icon_side, icon_side).toSize() * ratio);
    icon.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it is cleared before anything is drawn.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (kind == Kind::warning) {
        QPainterPath triangle;
        triangle.moveTo(16, 2.5);
        triangle.lineTo(30.5, 28.5);
        triangle.lineTo(1.5, 28.5);
        triangle.closeSubpath();
        painter.setPen(QPen(QColor(0x8A, 0x6A, 0x00), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(QColor(0xF5, 0xC2, 0x11));
        painter.drawPath(triangle);
        // Without this the mark would get the triangle's outline too.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(14.5, 10, 3, 11), 1.5, 1.5);
        painter.drawEllipse(QPointF(16, 24.5), 1.8, 1.8);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours::from_hex(colours::ACCENT_BLUE));
        painter.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(16, 9.5), 2.2, 2.2);
        painter.drawRoundedRect(QRectF(14.2, 13.5, 3.6, 11.5), 1.5, 1.5);
    }
    return icon;
}

// Qt makes a box 50 pixels wider than its title in a font of Qt's; the window manager writes the title in a font of
// its own, often bold and larger, between the window's icon and its buttons, and cuts it in its middle where the box
// is narrower ("Convers... mpletada" under openbox). The box is made as wide as its title in bold, in the larger of
// the two fonts, with room for an icon and three buttons: five squares as high as a title bar, or Windows' frame.
int width_for_title(const QMessageBox& box) {
    int title = 0;
    for (QFont font : {QApplication::font("QMdiSubWindowTitleBar"), box.font()}) {
        font.setBold(true);
        title = std::max(title, QFontMetrics(font).horizontalAdvance(box.windowTitle()));
    }
    // Windows draws three caption buttons 46 pixels wide and a 16-pixel icon, in logical pixels at every scale.
    constexpr int windows_frame = 3 * 46 + 16 + 16;
    const int bar = QFontMetrics(box.font()).height() * 7 / 4;
    return title + std::max(5 * bar, windows_frame);
}

// Qt sizes the box from its layout's least width and lays it out anew whenever a part is added: this goes last.
void make_room_for_title(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    const QMargins margins = grid->contentsMargins();
    const int width = width_for_title(box) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0, 1,
                  std::max(1, grid->columnCount()));
}

QMessageBox::StandardButton show(Kind kind, QWidget* parent, const QString& title, const QString& text,
                                 const QString& details = {}) {
    if (!next_answers.empty()) {
        Answer answer = std::move(next_answers.front());
        next_answers.pop_front();
        shown.push_back(Shown{kind, title, text, details});
        if (answer.while_open) {
            answer.while_open();
        }
        return answer.button;
    }
    QMessageBox box(kind == Kind::warning ? QMessageBox::Warning : QMessageBox::Information, title, text,
                    QMessageBox::Ok, parent);
    box.setIconPixmap(crisp_icon(kind, &box));
    if (!details.isEmpty()) {
        message_details::set(box, details);
    }
    make_room_for_title(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text) {
    return show(Kind::warning, parent, title, text);
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text) {
    return show(Kind::information, parent, title, text);
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        const QString& details) {
    return show(Kind::information, parent, title, text, details);
}

void set_next_answer(QMessageBox::StandardButton answer, std::function<void()> while_open) {
    next_answers.push_back(Answer{answer, std::move(while_open)});
}

std::vector<Shown> take_shown() {
    // Leaves the list empty, so a second call returns only boxes answered since the first.
    return std::exchange(shown, {});
}

}  // namespace tarvelo::message_box
