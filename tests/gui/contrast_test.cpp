// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the window and its dialogs, every control's edge and the focus ring, measured on the rendered
// pixels against what lies behind or beside them, with WCAG's contrast ratio.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>

#include "app/controllers/downloads_controller.h"
#include "app/gui/confirmation_dialog.h"
#include "app/gui/info_dialog.h"
#include "app/gui/main_window.h"
#include "app/gui/views/trash_view.h"
#include "support/card_under_test.h"
#include "support/contrast_ratio.h"
#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

using test_support::flush_deletions;

// WCAG's large text: 24 pixels, or 18.66 bold.
constexpr double normal_text = 4.5;
// Asked only of the header's title; the other text cases are held to normal_text.
constexpr double large_text = 3.0;
// For what is not text: control edges, the check mark, the slider and scroll bar parts and the
// focus ring.
constexpr double boundary = 3.0;

// Two pixels of a picture compared, and where they were taken.
struct Measured {
    QColor foreground;
    QColor background;
    // Both positions count the picture's own pixels, not the widgets' coordinates, and serve only
    // the failure message.
    QPoint foreground_at;
    QPoint background_at;
};

// The picture that holds a widget with what it is drawn on: its card, the header, or its window.
QWidget* canvas_of(QWidget* widget) {
    QWidget* canvas = widget;
    // The window test has to come first: a dialog has the main window as its parent, so without it
    // the walk would leave the dialog and answer a widget whose picture does not show the dialog
    // at all. A widget that is itself a window, such as a tooltip, is its own canvas.
    while (!canvas->isWindow() && canvas->objectName() != QStringLiteral("card") &&
           canvas->objectName() != QStringLiteral("header")) {
        canvas = canvas->parentWidget();
    }
    return canvas;
}

// The picture's own pixels that a rectangle or a pixel of the widgets' coordinates covers, on a screen of any scale.
QRect on_screen(const QImage& picture, const QRect& logical) {
    // Position and size are scaled, not the two corners, because QRect's right() is left + width -
    // 1. At a ratio of 2, a box at (10, 5) of 20 x 8 becomes one at (20, 10) of 40 x 16, which
    // covers columns 20 to 59.
    const qreal ratio = picture.devicePixelRatio();
    return {(QPointF(logical.topLeft()) * ratio).toPoint(), (QSizeF(logical.size()) * ratio).toSize()};
}

// Answers the first of the device pixels that a logical pixel covers: at a ratio of 2, (3, 4)
// gives (6, 8), the top left of a block of 2 x 2.
QPoint on_screen(const QImage& picture, const QPoint& logical) {
    return (QPointF(logical) * picture.devicePixelRatio()).toPoint();
}

// Two single pixels, given in the widgets' coordinates.
Measured between(const QImage& picture, const QPoint& foreground, const QPoint& background) {
    const QPoint foreground_at = on_screen(picture, foreground);
    const QPoint background_at = on_screen(picture, background);
    return {picture.pixelColor(foreground_at), picture.pixelColor(background_at), foreground_at, background_at};
}

// A text drawn within `logical_area`: what lies behind it is the area's most common colour, and the text is the
// pixel that stands out from it most.
Measured text_in(const QImage& picture, const QRect& logical_area) {
    // Two passes: the first counts colours to find the background, the second looks for the pixel
    // with the highest contrast against it. Smoothed letters have many blended pixels, so the
    // strongest one is the closest to the colour the text is drawn in. The area must hold at least
    // one pixel, and the background must cover more of it than any other single colour.
    const QRect area = on_screen(picture, logical_area);
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    // On a tie the lowest colour value wins, since the map is ordered and max_element keeps the
    // first of equals.
    const QRgb behind = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                        })->first;
    Measured measured{QColor(behind), QColor(behind), {}, {}};
    double best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (measured.background_at.isNull() && picture.pixel(x, y) == behind) {
                measured.background_at = QPoint(x, y);
            }
            const double ratio = test_support::contrast_ratio(picture.pixelColor(x, y), measured.background);
            // The lowest possible ratio is 1, so the first pixel read always replaces the 0. If
            // nothing is drawn in the area, the result stays at 1 and fails the minimum instead of
            // passing unnoticed.
            if (ratio > best) {
                best = ratio;
                measured.foreground = picture.pixelColor(x, y);
                measured.foreground_at = QPoint(x, y);
            }
        }
    }
    return measured;
}

// A control's edge along `logical_box`: on each side, at its middle, the pixel of the outer two that stands out
// most from the pixel just outside; the side that stands out least.
Measured edge_of(const QImage& picture, const QRect& logical_box) {
    // The picture must reach at least one pixel beyond the box on each side, since that is where
    // the outside colour is read. At a ratio of 1, a box at (10, 10) of 100 x 30 has right() 109
    // and bottom() 39, so the outside pixels are at x = 9 and x = 110 in row 24, and at y = 9 and
    // y = 40 in column 59.
    const QRect box = on_screen(picture, logical_box);
    const QPoint middle = box.center();
    struct Side {
        QPoint outside;
        QPoint inward;
    };
    // Each side starts one pixel outside the box, and its inward step leads back across the edge.
    const Side sides[] = {{{box.left() - 1, middle.y()}, {1, 0}},
                          {{box.right() + 1, middle.y()}, {-1, 0}},
                          {{middle.x(), box.top() - 1}, {0, 1}},
                          {{middle.x(), box.bottom() + 1}, {0, -1}}};
    Measured weakest;
    // Above any real contrast ratio, which ends at 21, so the first side always replaces it.
    double weakest_ratio = 1e9;
    for (const Side& side : sides) {
        const QColor outside = picture.pixelColor(side.outside);
        Measured strongest{outside, outside, side.outside, side.outside};
        double strongest_ratio = 0;
        // Depth 1 is the box's outermost pixel and depth 2 the next: from x = 9 outside, columns
        // 10 and 11 are read. An edge whose outermost pixel is blended with its surroundings is
        // thus still measured by the second.
        for (int depth = 1; depth <= 2; ++depth) {
            const QPoint at = side.outside + side.inward * depth;
            const double ratio = test_support::contrast_ratio(picture.pixelColor(at), outside);
            if (ratio > strongest_ratio) {
                strongest_ratio = ratio;
                strongest.foreground = picture.pixelColor(at);
                strongest.foreground_at = at;
            }
        }
        // Keeping the weakest side means that one faint side fails the whole control: sides at
        // 5.1, 4.8, 3.9 and 2.7 give 2.7, below the 3.0 asked of a boundary.
        if (strongest_ratio < weakest_ratio) {
            weakest_ratio = strongest_ratio;
            weakest = strongest;
        }
    }
    return weakest;
}

// Where a widget's parts stand in its canvas's picture.
QRect in_canvas(QWidget* widget, const QRect& rect) {
    // mapTo needs a parent of the widget or the widget itself, which canvas_of guarantees. The
    // test grabs the same canvas, so these coordinates fit its picture.
    return rect.translated(widget->mapTo(canvas_of(widget), QPoint(0, 0)));
}

// QCheckBox keeps its own initStyleOption protected, so the option is filled in here. initFrom
// copies only what widgets have in common, and the style needs the text to work out the contents'
// rectangle.
QRect check_box_part(QCheckBox* box, QStyle::SubElement part) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return in_canvas(box, box->style()->subElementRect(part, &option, box));
}

// The style places the handle from the range and the position, so these must be copied from the
// slider; with the option's defaults the rectangle would not be where the handle is drawn.
QRect slider_part(QSlider* slider, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.subControls = QStyle::SC_All;
    return in_canvas(slider, slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider));
}

// The text of a push button, a tooltip or a field, inside its edge and a focus ring.
Measured text_within_edge(QWidget* control, const QImage& picture) {
    // Without the 4 pixels taken off each side, an edge or ring darker than the text would be
    // picked as the pixel that stands out most, and the case would pass on the wrong colour.
    return text_in(picture, in_canvas(control, control->rect()).adjusted(4, 4, -4, -4));
}

// Takes the full rectangle, so it suits only widgets that draw nothing but their text and its
// background.
Measured whole_text(QWidget* label, const QImage& picture) {
    return text_in(picture, in_canvas(label, label->rect()));
}

Measured control_edge(QWidget* control, const QImage& picture) {
    return edge_of(picture, in_canvas(control, control->rect()));
}

// What the window holds, for one case to find its widget in.
struct Scene {
    // Not owned: the fixture holds the window and sets this pointer before a case's prepare runs.
    MainWindow* window;
    // Bound by the test to the fixture's own method, which the cases, being free functions and
    // lambdas, have no object to call on.
    std::function<void()> break_trash;
    std::unique_ptr<QWidget> extra;  ///< a dialog or message box the case opened
};

struct Case {
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // letters, digits and underscores.
    const char* name;
    /// Finds the widget, puts it in the state measured, and answers it.
    std::function<QWidget*(Scene&)> prepare;
    /// Reads the two pixels from the picture of the widget's canvas.
    std::function<Measured(QWidget*, const QImage&)> measure;
    // The lowest ratio that passes; a result equal to it is enough.
    double minimum;
};

// GoogleTest finds this by its name and argument type and prints it with a failing parameter;
// otherwise it would dump the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

template <typename Widget = QWidget>
Widget* named(Scene& scene, const char* view, const char* name) {
    // The view is looked up first because names repeat between views: both the trash and the
    // downloads view have a clean_button and a status_label. The view must exist; a missing widget
    // in it gives null, which the test reports when prepare answers it.
    auto* holder = scene.window->findChild<QWidget*>(QLatin1String(view));
    return holder->findChild<Widget*>(QLatin1String(name));
}

QLabel* label_reading(Scene& scene, const QString& start) {
    // The first label that matches is taken, so the start given must be long enough to tell it
    // from the window's other labels.
    for (QLabel* label : scene.window->findChildren<QLabel*>()) {
        if (label->text().startsWith(start)) {
            return label;
        }
    }
    return nullptr;
}

std::function<QWidget*(Scene&)> label(const char* start) {
    // Only the pointer is captured, so the text must outlive the test run; the cases pass string
    // literals.
    return [start](Scene& scene) -> QWidget* { return label_reading(scene, QString::fromUtf8(start)); };
}

std::function<QWidget*(Scene&)> widget(const char* view, const char* name) {
    return [view, name](Scene& scene) { return named(scene, view, name); };
}

// A button of a card at rest, under the mouse, pressed, or busy with its work's text.
enum class ButtonState { idle, hovered, pressed, busy };

std::function<QWidget*(Scene&)> button(const char* view, const char* name, ButtonState state,
                                       const char* busy_text = "") {
    // The returned function runs inside the test, once the window exists; building the list of
    // cases touches no widget.
    return [=](Scene& scene) {
        auto* found = named<QPushButton>(scene, view, name);
        switch (state) {
            case ButtonState::idle:
                break;
            case ButtonState::hovered:
                // Styles learn of hovering through underMouse(), which reads this attribute, so
                // the look appears without moving the real pointer.
                found->setAttribute(Qt::WA_UnderMouse, true);
                break;
            case ButtonState::pressed:
                // Shows the pressed look without emitting pressed or clicked, so the button's work
                // does not start.
                found->setDown(true);
                break;
            case ButtonState::busy:
                // Imitates a running job by disabling the button and changing its text, with no
                // worker involved.
                found->setEnabled(false);
                found->setText(QString::fromUtf8(busy_text));
                break;
        }
        return found;
    };
}

std::function<QWidget*(Scene&)> check_box(const char* view, const char* name, bool ticked) {
    return [=](Scene& scene) {
        auto* box = named<QCheckBox>(scene, view, name);
        // Set in both directions, so the case does not depend on how the box starts out.
        box->setChecked(ticked);
        return box;
    };
}

std::function<QWidget*(Scene&)> focused(std::function<QWidget*(Scene&)> find) {
    return [find = std::move(find)](Scene& scene) {
        // The wrapped finder runs first, so the widget is already in its state when it takes the
        // focus. It must find its widget, as the result is used at once.
        QWidget* found = find(scene);
        found->setFocus(Qt::TabFocusReason);
        return found;
    };
}

std::function<QWidget*(Scene&)> info_dialog(const char* name) {
    return [name](Scene& scene) {
        // The dialog is both a child of the window and owned by extra, so extra has to be emptied
        // before the window is destroyed; TearDown keeps that order.
        scene.extra.reset(new InfoDialog(scene.window, QStringLiteral("Error"),
                                         QStringLiteral("No se pudo consultar el estado de la papelera.")));
        scene.extra->show();
        return scene.extra->findChild<QWidget*>(QLatin1String(name));
    };
}

// The toolkit's own box, as message_box shows the result of a conversion.
QMessageBox* open_message_box(Scene& scene) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Conversión completada"),
                                QStringLiteral("Imágenes convertidas: 3\nOmitidas: 1\nEspacio ahorrado: 0.2 MB"),
                                QMessageBox::Ok, scene.window);
    // Setting a detailed text is what makes QMessageBox add its details button, which
    // message_box_details then clicks.
    box->setDetailedText(QStringLiteral("Omitidas:\nfoto.tif"));
    scene.extra.reset(box);
    box->show();
    // Lets the box finish its layout, so that sizes and positions are final before anything is
    // looked up or clicked.
    QApplication::processEvents();
    return box;
}

// The message box's details, opened by its "Mostrar los detalles..." button: their text, or the field's edge.
std::function<QWidget*(Scene&)> message_box_details() {
    return [](Scene& scene) -> QWidget* {
        QMessageBox* box = open_message_box(scene);
        for (QAbstractButton* button : box->buttons()) {
            // The button is recognised by its role, since its text depends on the language; the
            // box's only other button, OK, has the accept role.
            if (box->buttonRole(button) == QMessageBox::ActionRole) {
                button->click();
            }
        }
        QApplication::processEvents();
        auto* details = box->findChild<QTextEdit*>();
        // Opening the box or clicking may leave the focus on one of its widgets, and a focus ring
        // would change the edge being measured.
        if (QWidget* focus = box->focusWidget()) {
            focus->clearFocus();
        }
        // A field that exists but did not open answers null, so the test stops there instead of
        // measuring something that is not on screen.
        return details != nullptr && details->isVisible() ? details : nullptr;
    };
}

// A tooltip, as the toolkit shows one over a card's control.
QWidget* tooltip(Scene& scene) {
    QWidget* over = named(scene, "phototowebp_view", "keep_original_checkbox");
    QToolTip::showText(over->mapToGlobal(QPoint(4, 4)),
                       QStringLiteral("Si se desmarca, cada original convertido se elimina definitivamente."), over);
    // showText gives back no widget. The tooltip is a window of the toolkit's own, so it is looked
    // for among the top-level widgets by the object name Qt gives it.
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown->objectName() == QStringLiteral("qtooltip_label") && shown->isVisible()) {
            return shown;
        }
    }
    return nullptr;
}

std::function<QWidget*(Scene&)> confirmation_dialog(const char* name) {
    return [name](Scene& scene) {
        scene.extra.reset(new ConfirmationDialog(
            scene.window, QSize(440, 200), 28,
            QStringLiteral("Se eliminarán 3 elementos de la papelera.\n\nEsta acción no se puede deshacer."),
            QStringLiteral("Vaciar"), [](ConfirmationDialog* dialog) { dialog->close(); }));
        // Extra owns the dialog; if closing it also deleted it, the later reset would delete it a
        // second time.
        scene.extra->setAttribute(Qt::WA_DeleteOnClose, false);
        scene.extra->show();
        auto* found = scene.extra->findChild<QWidget*>(QLatin1String(name));
        // Its Cancel button takes the focus when it opens; the buttons are measured without it.
        if (QWidget* focus = scene.extra->focusWidget()) {
            focus->clearFocus();
        }
        return found;
    };
}

// The message box's text, or its OK button.
std::function<QWidget*(Scene&)> message_box_part(bool text) {
    return [text](Scene& scene) -> QWidget* {
        QMessageBox* box = open_message_box(scene);
        if (text) {
            // The object name that Qt itself gives the label with the box's main text.
            return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        }
        auto* ok = static_cast<QPushButton*>(box->button(QMessageBox::Ok));
        // Both the focus and the default state can change how a button is drawn; without them its
        // plain look is measured.
        ok->clearFocus();
        ok->setDefault(false);
        return ok;
    };
}

// The slider's groove on either side of its handle, and the handle, each against the card around them.
Measured groove_before_handle(QWidget* control, const QImage& picture) {
    auto* slider = static_cast<QSlider*>(control);
    const QRect groove = slider_part(slider, QStyle::SC_SliderGroove);
    const QRect handle = slider_part(slider, QStyle::SC_SliderHandle);
    // Halfway between the groove's start and the handle's: with a groove from 0 to 199 and a
    // handle from 150 to 165, column 75.
    const QPoint at((groove.left() + handle.left()) / 2, groove.center().y());
    // The corner of the slider's rectangle stands for the card, so neither groove nor handle may
    // reach into it.
    const QPoint card = in_canvas(slider, slider->rect()).topLeft();
    return between(picture, at, card);
}

Measured groove_after_handle(QWidget* control, const QImage& picture) {
    auto* slider = static_cast<QSlider*>(control);
    const QRect groove = slider_part(slider, QStyle::SC_SliderGroove);
    const QRect handle = slider_part(slider, QStyle::SC_SliderHandle);
    // Halfway between the handle's end and the groove's: with the same groove from 0 to 199 and
    // handle from 150 to 165, column 182.
    const QPoint at((handle.right() + groove.right()) / 2, groove.center().y());
    const QPoint card = in_canvas(slider, slider->rect()).topLeft();
    return between(picture, at, card);
}

// The window's scroll bar's handle, against the window beside it.
Measured scroll_handle(QWidget* control, const QImage& picture) {
    auto* bar = static_cast<QScrollBar*>(control);
    // As with the slider, the handle's place and length follow from range, page step and position,
    // so the option must carry the bar's real values.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    return edge_of(picture, in_canvas(bar, bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                                        QStyle::SC_ScrollBarSlider, bar)));
}

Measured slider_handle(QWidget* control, const QImage& picture) {
    return edge_of(picture, slider_part(static_cast<QSlider*>(control), QStyle::SC_SliderHandle));
}

Measured check_box_text(QWidget* control, const QImage& picture) {
    // The contents' rectangle leaves out the indicator, whose edge could otherwise be taken for
    // the text.
    return text_in(picture, check_box_part(static_cast<QCheckBox*>(control), QStyle::SE_CheckBoxContents));
}

Measured check_box_edge(QWidget* control, const QImage& picture) {
    return edge_of(picture, check_box_part(static_cast<QCheckBox*>(control), QStyle::SE_CheckBoxIndicator));
}

// A ticked box's mark against the box's own fill.
Measured check_mark(QWidget* control, const QImage& picture) {
    // Taking 2 pixels off each side drops the box's edge: an indicator of 18 pixels leaves 14. The
    // fill must still cover more of that than the mark, as the most common colour counts as the
    // background.
    const QRect box = check_box_part(static_cast<QCheckBox*>(control), QStyle::SE_CheckBoxIndicator);
    return text_in(picture, box.adjusted(2, 2, -2, -2));
}

// The ring against the card just outside the focused control, and against the control's own fill just inside.
Measured ring_against_outside(QWidget* control, const QImage& picture) {
    const QRect box = in_canvas(control, control->rect());
    // The leftmost column inside the control, halfway down, which is the ring's outermost pixel on
    // that side.
    const QPoint ring(box.left(), box.center().y());
    const QPoint outside(box.left() - 1, box.center().y());
    return between(picture, ring, outside);
}

Measured ring_against_inside(QWidget* control, const QImage& picture) {
    const QRect box = in_canvas(control, control->rect());
    // The ring is 2 pixels wide, over the control's 1-pixel edge; above the text, its fill lies just inside.
    const QPoint ring(box.center().x(), box.top() + 1);
    // For a control whose top is at y = 10, the ring is read in row 11 and the fill in row 14,
    // which leaves two rows between them for the ring's inner border.
    const QPoint inside(box.center().x(), box.top() + 4);
    return between(picture, ring, inside);
}

class ContrastTest : public test_support::CardUnderTestWithParam<Case> {
protected:
    void TearDown() override {
        QToolTip::hideText();
        // Must come before the window is reset: the window deletes its child dialogs, and extra
        // would then hold a deleted one.
        scene.extra.reset();
        window.reset();
        flush_deletions();
        CardUnderTest::TearDown();
        // The tests of the suite that build no card of their own find the Downloads folder and the Trash empty.
        std::error_code ignored;
        // The error code keeps a folder that is missing or cannot be removed from throwing out of
        // the tear-down.
        std::filesystem::remove_all(trash_folder, ignored);
        std::filesystem::remove_all(downloads_controller::DOWNLOADS_PATH, ignored);
        // remove_all deletes the folder itself along with its contents, so it is made again,
        // empty.
        std::filesystem::create_directories(downloads_controller::DOWNLOADS_PATH, ignored);
    }
    // Declared before the scene, so it is destroyed after it, and the scene's dialog goes first
    // here too.
    std::unique_ptr<MainWindow> window;
    Scene scene{};
};

TEST_P(ContrastTest, StandsOutFromWhatLiesBehindOrBesideIt) {
    old_file("old.bin");
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Nothing has the keyboard focus but what a case gives it, so that no ring lies over what is measured.
    if (QWidget* focus = QApplication::focusWidget()) {
        focus->clearFocus();
    }
    scene.window = window.get();
    // Capturing the fixture is sound because the scene is one of its members and does not outlive
    // it.
    scene.break_trash = [this] { break_trash(); };
    QWidget* measured_widget = GetParam().prepare(scene);
    // Fatal, since canvas_of follows the pointer at once. TearDown still runs after it.
    ASSERT_NE(measured_widget, nullptr);
    // Delivers the layout and repaint events that preparing the widget has queued, so the picture
    // shows its final state.
    QApplication::processEvents();

    // grab renders the widget and its children directly, so other windows lying over it do not
    // matter. The picture carries the screen's scale, which on_screen reads to find its pixels.
    const QImage picture = canvas_of(measured_widget)->grab().toImage();
    const Measured measured = GetParam().measure(measured_widget, picture);
    const double ratio = test_support::contrast_ratio(measured.foreground, measured.background);
    EXPECT_GE(ratio, GetParam().minimum) << measured.foreground.name().toStdString() << " at ("
                                         << measured.foreground_at.x() << ", " << measured.foreground_at.y()
                                         << ") against " << measured.background.name().toStdString() << " at ("
                                         << measured.background_at.x() << ", " << measured.background_at.y() << ")";
}

// The views' object names, shared by the cases below.
const char* const trash = "trash_view";
const char* const downloads = "downloads_view";
const char* const converter = "phototowebp_view";

INSTANTIATE_TEST_SUITE_P(
    TheWindowAndItsDialogs, ContrastTest,
    ::testing::Values(
        // Texts.
        Case{"HeaderTitle", widget("header", "header_title"), whole_text, large_text},
        Case{"HeaderSubtitle", widget("header", "header_subtitle"), whole_text, normal_text},
        Case{"SearchPlaceholder",
             [](Scene& scene) -> QWidget* {
                 return scene.window->findChild<QLineEdit*>(QStringLiteral("search_entry"));
             },
             text_within_edge, normal_text},
        Case{"SearchText",
             [](Scene& scene) -> QWidget* {
                 auto* search = scene.window->findChild<QLineEdit*>(QStringLiteral("search_entry"));
                 // Typed text replaces the placeholder, which may have a colour of its own and is
                 // measured by the case before.
                 search->setText(QStringLiteral("papelera"));
                 return search;
             },
             text_within_edge, normal_text},
        Case{"TrashTitle", label("Vaciar papelera de reciclaje"), whole_text, normal_text},
        Case{"TrashDescription", widget(trash, "description_label"), whole_text, normal_text},
        Case{"TrashStatusEmpty", widget(trash, "status_label"), whole_text, normal_text},
        Case{"TrashStatusError",
             [](Scene& scene) -> QWidget* {
                 // The window is already built at this point, so the view must be refreshed for
                 // its status to turn into the error text.
                 scene.break_trash();
                 scene.window->findChild<TrashView*>()->refresh_status();
                 return named(scene, trash, "status_label");
             },
             whole_text, normal_text},
        Case{"DownloadsTitle", label("Limpiar carpeta Descargas"), whole_text, normal_text},
        Case{"DownloadsDescription", label("Elimina archivos de la carpeta"), whole_text, normal_text},
        Case{"DownloadsStatusCount", widget(downloads, "status_label"), whole_text, normal_text},
        Case{"IncludeFoldersText", widget(downloads, "include_folders_checkbox"), check_box_text, normal_text},
        Case{"ConverterTitle", label("Convertir imágenes a WebP"), whole_text, normal_text},
        Case{"ConverterDescription", label("Convierte imágenes comunes"), whole_text, normal_text},
        Case{"SourceHeading", label("Origen"), whole_text, normal_text},
        Case{"OptionsHeading", label("Opciones"), whole_text, normal_text},
        Case{"QualityHeading", label("Calidad de imagen"), whole_text, normal_text},
        Case{"PathHint", widget(converter, "path_label"), whole_text, normal_text},
        Case{"OutputHint", widget(converter, "output_label"), whole_text, normal_text},
        Case{"KeepOriginalsText", widget(converter, "keep_original_checkbox"), check_box_text, normal_text},
        Case{"CleanButtonText", button(trash, "clean_button", ButtonState::idle), text_within_edge, normal_text},
        Case{"CleanButtonTextHovered", button(trash, "clean_button", ButtonState::hovered), text_within_edge,
             normal_text},
        Case{"CleanButtonTextPressed", button(trash, "clean_button", ButtonState::pressed), text_within_edge,
             normal_text},
        Case{"CleanButtonTextBusy", button(trash, "clean_button", ButtonState::busy, "Vaciando..."), text_within_edge,
             normal_text},
        Case{"DownloadsButtonTextBusy", button(downloads, "clean_button", ButtonState::busy, "Limpiando..."),
             text_within_edge, normal_text},
        Case{"ConvertButtonTextBusy", button(converter, "convert_button", ButtonState::busy, "Convirtiendo..."),
             text_within_edge, normal_text},
        Case{"PickingButtonText", button(converter, "select_path_button", ButtonState::idle), text_within_edge,
             normal_text},
        Case{"InfoDialogMessage", info_dialog("message_label"), whole_text, normal_text},
        Case{"InfoDialogButtonText", info_dialog("accept_button"), text_within_edge, normal_text},
        Case{"ConfirmationMessage", confirmation_dialog("message_label"), whole_text, normal_text},
        Case{"ConfirmationCancelText", confirmation_dialog("cancel_button"), text_within_edge, normal_text},
        Case{"ConfirmationActionText", confirmation_dialog("action_button"), text_within_edge, normal_text},
        Case{"MessageBoxText", message_box_part(true), whole_text, normal_text},
        Case{"MessageBoxButtonText", message_box_part(false), text_within_edge, normal_text},
        Case{"MessageBoxDetailsText", message_box_details(), text_within_edge, normal_text},
        Case{"Tooltip", tooltip, text_within_edge, normal_text},
        // Edges of the controls.
        Case{"CleanButtonEdge", button(trash, "clean_button", ButtonState::idle), control_edge, boundary},
        Case{"CleanButtonEdgeHovered", button(trash, "clean_button", ButtonState::hovered), control_edge, boundary},
        Case{"CleanButtonEdgePressed", button(trash, "clean_button", ButtonState::pressed), control_edge, boundary},
        Case{"CleanButtonEdgeBusy", button(trash, "clean_button", ButtonState::busy, "Vaciando..."), control_edge,
             boundary},
        Case{"PickingButtonEdge", button(converter, "select_output_button", ButtonState::idle), control_edge, boundary},
        Case{"DialogButtonEdge", confirmation_dialog("action_button"), control_edge, boundary},
        Case{"MessageBoxButtonEdge", message_box_part(false), control_edge, boundary},
        Case{"MessageBoxDetailsEdge", message_box_details(), control_edge, boundary},
        Case{"IncludeFoldersUnticked", check_box(downloads, "include_folders_checkbox", false), check_box_edge,
             boundary},
        Case{"IncludeFoldersTicked", check_box(downloads, "include_folders_checkbox", true), check_box_edge, boundary},
        Case{"KeepOriginalsUnticked", check_box(converter, "keep_original_checkbox", false), check_box_edge, boundary},
        Case{"KeepOriginalsTicked", check_box(converter, "keep_original_checkbox", true), check_box_edge, boundary},
        Case{"KeepOriginalsMark", check_box(converter, "keep_original_checkbox", true), check_mark, boundary},
        Case{"SearchBoxEdge",
             [](Scene& scene) -> QWidget* {
                 return scene.window->findChild<QLineEdit*>(QStringLiteral("search_entry"));
             },
             control_edge, boundary},
        Case{"SliderGrooveBeforeHandle", widget(converter, "quality_slider"), groove_before_handle, boundary},
        Case{"SliderGrooveAfterHandle", widget(converter, "quality_slider"), groove_after_handle, boundary},
        Case{"SliderHandle", widget(converter, "quality_slider"), slider_handle, boundary},
        Case{"ScrollBarHandle",
             [](Scene& scene) -> QWidget* {
                 // The bar is reached through its scroll area; it lies outside the cards, so its
                 // canvas is the window.
                 return scene.window->findChild<QScrollArea*>(QStringLiteral("scroll"))->verticalScrollBar();
             },
             scroll_handle, boundary},
        // The focus ring, beside the card and over the control's fill.
        Case{"RingOnButtonAgainstCard", focused(button(trash, "clean_button", ButtonState::idle)), ring_against_outside,
             boundary},
        Case{"RingOnButtonAgainstItsFill", focused(button(trash, "clean_button", ButtonState::idle)),
             ring_against_inside, boundary},
        Case{"RingOnSearchBoxAgainstItsFill", focused([](Scene& scene) -> QWidget* {
                 return scene.window->findChild<QLineEdit*>(QStringLiteral("search_entry"));
             }),
             ring_against_inside, boundary}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelo
