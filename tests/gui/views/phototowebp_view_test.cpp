// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/views/phototowebp_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include "app/gui/colours.h"
#include "app/gui/file_dialog.h"
#include "app/gui/megabytes_text.h"
#include "app/gui/message_box.h"
#include "app/gui/ui_thread.h"
#include "app/gui/views/phototowebp_view_p.h"
#include "app/utils/phototowebp.h"
#include "support/gui_helpers.h"
#include "support/temp_folder.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using message_box::Kind;
using test_support::flush_deletions;
using test_support::text_colour;
using test_support::wait_until;

// Works the WebP card through its own widgets and checks the texts it shows, the boxes it opens
// and the files it leaves. Answers for the file dialogs and the message box are queued before the
// click that needs them, and what was asked or shown is taken back afterwards. A test picks a
// source, maybe an output folder, and calls convert, which returns the one box as an Outcome. The
// records outlive a test, so SetUp empties them. Two tests hold the run with a gate that refers to
// their locals, and take it off at their end.
const QColor hint = colours::shown(colours::HINT_TEXT);
const QString idle_text = QStringLiteral("Convertir a WebP");

QString as_text(const fs::path& path) {
    // Goes through UTF-16 because path::string() uses the narrow code page on Windows, where
    // accented names could be lost.
    return QString::fromStdU16String(path.u16string());
}

// A small image of deterministic noise, so that every quality gives a different WebP file.
void write_image(const fs::path& path, int seed, const char* format) {
    fs::create_directories(path.parent_path());
    QImage image(24, 24, QImage::Format_RGB32);
    // Unsigned 32-bit arithmetic wraps modulo 2^32 by definition, so a seed gives the same pixels
    // on every platform, and different seeds start from different states.
    std::uint32_t state = 2654435761u * static_cast<std::uint32_t>(seed + 1);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits of the state become the colour, since the low bits of such a
            // generator repeat after few steps; the alpha byte is set to opaque.
            image.setPixel(x, y, 0xFF000000u | (state >> 8));
        }
    }
    // The format is passed by name, so the file's extension has no say in it. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(image.save(as_text(path), format));
}

std::string bytes_of(const fs::path& path) {
    // Binary mode keeps Windows from translating line ends inside the WebP bytes. A file that
    // cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a click on "Convertir a WebP" showed, and the button's state while the box stood open.
struct Outcome {
    message_box::Shown box{};
    // Stays false when the box never opened, so the checks on an Outcome fail instead of passing
    // unnoticed.
    bool button_enabled = false;
    QString button_text;
};

// Holds one card in a shown window of its own and the helpers that act on it as a user would.
// Every test gets a new window and a new temporary folder.
class PhotoToWebPViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both calls throw their result away: they drop what an earlier test left, which would
        // otherwise be counted among this test's boxes and dialogs.
        message_box::take_shown();
        file_dialog::take_asked();
        holder = std::make_unique<QWidget>();
        holder->setFixedWidth(820);
        view = new PhotoToWebPView(holder.get());
        // Shown after the card was made, which shows the card with it; a child added to a window
        // already shown stays hidden until its own show().
        holder->show();
    }
    void TearDown() override {
        // The card goes with its holder first, and then the deletions that are still pending are
        // carried out, so nothing of it reaches the next test.
        holder.reset();
        flush_deletions();
    }

    template <typename Widget>
    Widget* child(const char* name) const {
        auto* widget = holder->findChild<Widget*>(QLatin1String(name));
        // EXPECT and not ASSERT, because ASSERT can only return from a void function: a missing
        // child is recorded as a failure and null is still returned.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Finds a label by its exact text, for those looked up by what they say instead of by an
    // object name. The first match wins; with none, the failure is recorded and null comes back,
    // so callers check before use.
    QLabel* label_with(const QString& text) const {
        for (QLabel* label : holder->findChildren<QLabel*>()) {
            if (label->text() == text) {
                return label;
            }
        }
        ADD_FAILURE() << "no label " << text.toStdString();
        return nullptr;
    }
    QPushButton* convert_button() const { return child<QPushButton>("convert_button"); }
    QLabel* path_label() const { return child<QLabel>("path_label"); }
    QLabel* output_label() const { return child<QLabel>("output_label"); }

    // A label shows the whole path where it fits, and otherwise cuts it in its middle (temporary folders are
    // long on Windows); either way a screen reader reads it whole.
    static void expect_shows_path(QLabel* label, const fs::path& path) {
        const QString whole = QDir::toNativeSeparators(as_text(path));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), whole);
        const QString text = label->text();
        if (text != whole) {
            // U+2026 is the ellipsis that stands for the part cut out; indexOf gives -1 without
            // one, and then a text that differs from the path is a failure.
            const auto cut = text.indexOf(QChar(0x2026));
            ASSERT_GE(cut, 0) << text.toStdString();
            // What stands on either side of the ellipsis must be the path's own start and end. For
            // "/tmp/abcdef/foto.png" shown as "/tmp/a…oto.png", cut is 6, left(6) is "/tmp/a" and
            // mid(7) is "oto.png".
            EXPECT_TRUE(whole.startsWith(text.left(cut)) && whole.endsWith(text.mid(cut + 1))) << text.toStdString();
        }
    }
    QSlider* slider() const { return child<QSlider>("quality_slider"); }
    QCheckBox* keep_original() const { return child<QCheckBox>("keep_original_checkbox"); }

    // Answers the file-open dialog and, if that is cancelled, the folder dialog; empty means cancelled.
    void pick_source(const QString& file, const QString& folder = {}) {
        file_dialog::set_next_file_name(file);
        // The card asks for a folder only after the file dialog is cancelled. With a file given,
        // no folder dialog would come to take a queued answer.
        if (file.isEmpty()) {
            file_dialog::set_next_directory(folder);
        }
        QTest::mouseClick(child<QPushButton>("select_path_button"), Qt::LeftButton);
    }
    // As the system's dialogs answer: with forward slashes, also on Windows.
    void pick_file(const fs::path& file) { pick_source(QDir::fromNativeSeparators(as_text(file))); }
    // An empty file name cancels the file dialog first, the only way to the folder dialog from
    // this button.
    void pick_folder(const fs::path& folder) { pick_source({}, QDir::fromNativeSeparators(as_text(folder))); }
    void pick_output(const QString& folder) {
        file_dialog::set_next_directory(folder);
        QTest::mouseClick(child<QPushButton>("select_output_button"), Qt::LeftButton);
    }

    Outcome convert() {
        Outcome outcome;
        // Queued before the click, because the box opens and closes inside it. The callback runs
        // while the box is open and writes into outcome, which is still alive then.
        message_box::set_next_answer(QMessageBox::Ok, [&] {
            outcome.button_enabled = convert_button()->isEnabled();
            outcome.button_text = convert_button()->text();
        });
        QTest::mouseClick(convert_button(), Qt::LeftButton);
        // Taken with no wait: when the click returns, the run is over and its box has been
        // answered.
        const std::vector<message_box::Shown> shown = message_box::take_shown();
        EXPECT_EQ(shown.size(), 1u);
        // The EXPECT above does not stop the function, and front() on an empty vector is
        // undefined.
        if (!shown.empty()) {
            outcome.box = shown.front();
        }
        // Looked at a second time, now that the box is closed; the outcome holds the state from
        // while it was open.
        EXPECT_TRUE(convert_button()->isEnabled());
        EXPECT_EQ(convert_button()->text(), idle_text);
        return outcome;
    }
    static void expect_completed(const Outcome& outcome, const QString& message) {
        EXPECT_EQ(outcome.box.kind, Kind::information);
        EXPECT_EQ(outcome.box.title, QStringLiteral("Conversión completada"));
        EXPECT_EQ(outcome.box.text, message);
        // The button has to be back to its idle state already when the box opens, not only after
        // it is answered.
        EXPECT_TRUE(outcome.button_enabled);
        EXPECT_EQ(outcome.button_text, idle_text);
    }
    static void expect_nothing_found(const Outcome& outcome) {
        EXPECT_EQ(outcome.box.kind, Kind::information);
        EXPECT_EQ(outcome.box.title, QStringLiteral("Resultado"));
        EXPECT_EQ(outcome.box.text, QStringLiteral("No se encontraron imágenes compatibles."));
        EXPECT_TRUE(outcome.button_enabled);
        EXPECT_EQ(outcome.button_text, idle_text);
    }

    // Declared before holder and so destroyed after it: the folder outlasts the card that works on
    // its files.
    test_support::TempFolder temp;
    std::unique_ptr<QWidget> holder;
    // Owned by holder through Qt's parent link; it must not be used after holder is reset in
    // TearDown.
    PhotoToWebPView* view = nullptr;
};

TEST_F(PhotoToWebPViewTest, StartsWithItsTextsSizesAndDefaults) {
    EXPECT_EQ(view->parentWidget(), holder.get());
    EXPECT_FALSE(view->autoFillBackground());

    QLabel* title = label_with(QStringLiteral("Convertir imágenes a WebP"));
    QLabel* description = label_with(QStringLiteral(
        "Convierte imágenes comunes a formato WebP para reducir su tamaño y optimizarlas para web o almacenamiento."));
    QLabel* origin = label_with(QStringLiteral("Origen"));
    QLabel* options = label_with(QStringLiteral("Opciones"));
    QLabel* quality = label_with(QStringLiteral("Calidad de imagen"));
    auto* path_button = child<QPushButton>("select_path_button");
    auto* output_button = child<QPushButton>("select_output_button");
    // child and label_with only record a failure and hand back null, so the test stops here before
    // any of these is dereferenced.
    ASSERT_TRUE(title && description && origin && options && quality && path_button && output_button);

    EXPECT_EQ(path_button->text(), QStringLiteral("Seleccionar archivo o carpeta"));
    EXPECT_EQ(output_button->text(), QStringLiteral("Seleccionar carpeta de salida (opcional)"));
    EXPECT_EQ(path_button->width(), 260);
    EXPECT_EQ(output_button->width(), 260);
    EXPECT_EQ(path_label()->text(), QStringLiteral("Ninguno seleccionado"));
    EXPECT_EQ(output_label()->text(), QStringLiteral("Se guardará junto al archivo original"));
    EXPECT_FALSE(path_label()->wordWrap());
    EXPECT_EQ(text_colour(path_label()), hint);
    EXPECT_EQ(text_colour(output_label()), hint);
    EXPECT_EQ(text_colour(description), colours::shown(colours::MUTED_TEXT));

    struct FontCase {
        QLabel* label;
        int size;
        bool bold;
    };
    for (const FontCase& c : {FontCase{title, 17, true}, FontCase{description, 13, false}, FontCase{origin, 14, true},
                              FontCase{options, 14, true}, FontCase{path_label(), 13, false},
                              FontCase{output_label(), 13, false}, FontCase{quality, 13, true}}) {
        SCOPED_TRACE(c.label->text().toStdString());
        // pixelSize gives -1 for a font whose size was set in points, so this also checks that the
        // sizes are in pixels.
        EXPECT_EQ(c.label->font().pixelSize(), c.size);
        EXPECT_EQ(c.label->font().bold(), c.bold);
    }

    EXPECT_EQ(slider()->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider()->minimum(), 10);
    EXPECT_EQ(slider()->maximum(), 100);
    EXPECT_EQ(slider()->singleStep(), 10);
    EXPECT_EQ(slider()->pageStep(), 10);
    EXPECT_EQ(slider()->value(), 80);
    EXPECT_EQ(keep_original()->text(), QStringLiteral("Mantener archivos originales"));
    EXPECT_TRUE(keep_original()->isChecked());
    // Unticked, it deletes for good: the pointer's tip and a screen reader say so.
    const QString deletes_for_good =
        QStringLiteral("Si la desmarca, cada original convertido se elimina de forma definitiva: no va a la papelera.");
    EXPECT_EQ(keep_original()->toolTip(), deletes_for_good);
    EXPECT_EQ(keep_original()->accessibleDescription(), deletes_for_good);
    EXPECT_EQ(convert_button()->text(), idle_text);
    EXPECT_EQ(convert_button()->size(), QSize(220, 36));
    EXPECT_TRUE(convert_button()->isEnabled());
    EXPECT_EQ(holder->findChildren<QFrame*>(QStringLiteral("separator")).size(), 3);

    // Stacked top to bottom in this order, each 18 pixels in from the card's left edge.
    const QWidget* card = child<QFrame>("card");
    const std::vector<QWidget*> column{title,        description, origin,          path_button,
                                       path_label(), options,     output_button,   output_label(),
                                       quality,      slider(),    keep_original(), convert_button()};
    for (std::size_t i = 0; i < column.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(column[i]->x(), 18);
        if (i > 0) {
            // Neighbours may touch but not overlap: a widget at y 40 that is 20 high lets the next
            // one start at 60 or below.
            EXPECT_GE(column[i]->y(), column[i - 1]->y() + column[i - 1]->height());
        }
    }
    // 36 is the margin of 18 on both sides: a card 800 pixels wide has a slider of 764.
    EXPECT_EQ(slider()->width(), card->width() - 36);
    EXPECT_EQ(path_button->y(), origin->y() + origin->height() + 4);
    EXPECT_EQ(path_label()->y(), path_button->y() + path_button->height() + 4);
    // The card ends 18 pixels below its last widget, so it is no taller than what it holds.
    EXPECT_EQ(card->height(), convert_button()->y() + convert_button()->height() + 18);
}

TEST_F(PhotoToWebPViewTest, ConvertingWithNothingPickedWarnsAndLeavesTheButton) {
    const Outcome outcome = convert();
    EXPECT_EQ(outcome.box.kind, Kind::warning);
    EXPECT_EQ(outcome.box.title, QStringLiteral("Atención"));
    EXPECT_EQ(outcome.box.text, QStringLiteral("Seleccione un archivo o carpeta"));
    EXPECT_TRUE(outcome.button_enabled);
    EXPECT_EQ(outcome.button_text, idle_text);
}

TEST_F(PhotoToWebPViewTest, CancellingBothDialogsKeepsWhatWasThere) {
    pick_source({}, {});
    // Both dialogs were asked, the file one first; the folder one comes only because the first was
    // cancelled.
    EXPECT_EQ(file_dialog::take_asked(), (std::vector{file_dialog::Kind::open_file, file_dialog::Kind::folder}));
    EXPECT_EQ(path_label()->text(), QStringLiteral("Ninguno seleccionado"));
    EXPECT_EQ(convert().box.title, QStringLiteral("Atención"));

    const fs::path notes = temp / "notas.txt";
    test_support::write_file(notes, 10);
    pick_file(notes);
    // Cancels both dialogs with a source already picked. The run below proves that the pick
    // survived: a lost one would bring the \"Atención\" box and not a count of 1 skipped.
    pick_source({}, {});
    expect_shows_path(path_label(), notes);
    EXPECT_EQ(text_colour(path_label()), hint);
    expect_completed(convert(), QStringLiteral("Imágenes convertidas: 0\nOmitidas: 1\nEspacio ahorrado: 0.00 MB"));
    EXPECT_TRUE(fs::exists(notes));
}

TEST_F(PhotoToWebPViewTest, APickReplacesTheEarlierOneFileOrFolder) {
    const fs::path notes = temp / "notas.txt";
    const fs::path empty = temp / "vacía";
    test_support::write_file(notes, 10);
    fs::create_directory(empty);

    pick_file(notes);
    EXPECT_EQ(file_dialog::take_asked(), std::vector{file_dialog::Kind::open_file});  // no folder dialog
    expect_shows_path(path_label(), notes);

    pick_folder(empty);
    expect_shows_path(path_label(), empty);
    EXPECT_EQ(text_colour(path_label()), hint);
    // Shows that the folder is the only source now: had the text file remained, it would have been
    // counted as skipped in a completed run.
    expect_nothing_found(convert());

    pick_file(notes);
    expect_shows_path(path_label(), notes);
    EXPECT_EQ(convert().box.title, QStringLiteral("Conversión completada"));
}

// NTFS names may hold a lone surrogate, which no conversion between Unicode forms accepts: such a pick is
// taken as it stands, and a run over it ends like any other.
TEST_F(PhotoToWebPViewTest, APickWhoseNameHoldsALoneSurrogateIsTakenAsItStands) {
    // 0xD800 is the first half of a surrogate pair, and the full stop after it is no second half.
    // The name is put together as a QString, so the lone half never passes through fs::path here.
    const QString name = as_text(temp / "foto") + QChar(0xD800) + QStringLiteral(".png");
    pick_source(QDir::fromNativeSeparators(name));
    EXPECT_EQ(path_label()->accessibleName(), QDir::toNativeSeparators(name));
    const Outcome outcome = convert();
    // No file of that name is made and how a platform treats it may differ, so either ending will
    // do. That exactly one box came and the button returned is checked inside convert.
    EXPECT_TRUE(outcome.box.title == QStringLiteral("Resultado") ||
                outcome.box.title == QStringLiteral("Conversión completada"));
}

// What most scanners write, named as they name it: its details say that the name is what kept it.
TEST_F(PhotoToWebPViewTest, AnUnsupportedFileIsCountedAsSkippedForItsExtension) {
    const fs::path scan = temp / "escaneo.tif";
    // The content is no picture either, yet the details below must give the extension as the
    // reason: the name is judged before the content.
    test_support::write_file(scan, 2000);
    pick_file(scan);
    const Outcome outcome = convert();
    expect_completed(outcome, QStringLiteral("Imágenes convertidas: 0\nOmitidas: 1\nEspacio ahorrado: 0.00 MB"));
    EXPECT_EQ(outcome.box.details,
              QStringLiteral("Su extensión no es una de las admitidas (.bmp, .gif, .jpeg, .jpg, .png, .tiff):\n  ") +
                  QDir::toNativeSeparators(as_text(scan)));
    EXPECT_TRUE(fs::exists(scan));
}

TEST_F(PhotoToWebPViewTest, AFolderWithoutImagesShowsResultado) {
    // Inside a picked folder a text file is passed over without being counted, so nothing is
    // found; the same kind of file picked by itself is counted as skipped.
    test_support::write_file(temp / "textos" / "léeme.txt", 10);
    pick_folder(temp / "textos");
    expect_nothing_found(convert());
}

TEST_F(PhotoToWebPViewTest, AFolderOfImagesIsConvertedAndTheSourcesGoWhenUnticked) {
    const fs::path folder = temp / "fotos";
    write_image(folder / "playa.png", 1, "PNG");
    // A subfolder and an extension in capitals: the search has to go down into folders and ignore
    // case.
    write_image(folder / "viaje" / "Monte.BMP", 2, "BMP");
    // Measured before the run, which deletes both sources; the saving shown in the box is worked
    // out from this sum.
    const std::uintmax_t original = fs::file_size(folder / "playa.png") + fs::file_size(folder / "viaje" / "Monte.BMP");

    pick_folder(folder);
    QTest::mouseClick(keep_original(), Qt::LeftButton);
    ASSERT_FALSE(keep_original()->isChecked());
    const Outcome outcome = convert();

    EXPECT_FALSE(fs::exists(folder / "playa.png"));
    EXPECT_FALSE(fs::exists(folder / "viaje" / "Monte.BMP"));
    // ASSERT, because file_size below throws for a file that does not exist.
    ASSERT_TRUE(fs::exists(folder / "playa.webp"));
    ASSERT_TRUE(fs::exists(folder / "viaje" / "Monte.webp"));
    const std::uintmax_t now = fs::file_size(folder / "playa.webp") + fs::file_size(folder / "viaje" / "Monte.webp");
    expect_completed(outcome, QStringLiteral("Imágenes convertidas: 2\nOmitidas: 0\nEspacio ahorrado: %1 MB")
                                  .arg(megabytes_text::saved(original, now)));

    // A run resets nothing.
    expect_shows_path(path_label(), folder);
    EXPECT_FALSE(keep_original()->isChecked());
    EXPECT_EQ(slider()->value(), 80);
}

// The message stays as it is; its details name each skipped source under why it was skipped.
TEST_F(PhotoToWebPViewTest, TheDetailsNameEverySkippedSourceUnderWhy) {
    const fs::path folder = temp / "fotos";
    write_image(folder / "playa.png", 1, "PNG");
    write_image(folder / "rota.png", 2, "PNG");
    // Cut to half its length, the file still starts as a PNG does, so it counts as a damaged
    // picture and not as something that is no picture.
    fs::resize_file(folder / "rota.png", fs::file_size(folder / "rota.png") / 2);
    // The last extension, .jpg, is admitted, so only the content can rule this file out; that puts
    // it under the other heading.
    test_support::write_file(folder / "notas.txt.jpg", 20);
    pick_folder(folder);
    const Outcome outcome = convert();
    // Only the start is compared, because the line on the space saved depends on the size of the
    // WebP file.
    EXPECT_TRUE(outcome.box.text.startsWith(QStringLiteral("Imágenes convertidas: 1\nOmitidas: 2\n")));
    const auto native = [&](const fs::path& path) { return QDir::toNativeSeparators(as_text(path)); };
    EXPECT_EQ(outcome.box.details, QStringLiteral("Dañadas o incompletas:\n  ") + native(folder / "rota.png") +
                                       QStringLiteral("\n\nNo son imágenes en un formato compatible:\n  ") +
                                       native(folder / "notas.txt.jpg"));

    // Nothing skipped, no details.
    fs::remove(folder / "rota.png");
    fs::remove(folder / "notas.txt.jpg");
    // With both bad files gone, the second run has only playa.png, which the first run kept
    // because the box is ticked.
    EXPECT_EQ(convert().box.details, QString());
}

TEST_F(PhotoToWebPViewTest, AfterItsSourceWasDeletedASecondRunFindsNothing) {
    const fs::path photo = temp / "año nuevo" / "Foto.PNG";
    write_image(photo, 3, "PNG");
    const std::uintmax_t original = fs::file_size(photo);
    pick_file(photo);
    QTest::mouseClick(keep_original(), Qt::LeftButton);

    const Outcome outcome = convert();
    const fs::path webp = temp / "año nuevo" / "Foto.webp";
    EXPECT_FALSE(fs::exists(photo));
    ASSERT_TRUE(fs::exists(webp));
    expect_completed(outcome, QStringLiteral("Imágenes convertidas: 1\nOmitidas: 0\nEspacio ahorrado: %1 MB")
                                  .arg(megabytes_text::saved(original, fs::file_size(webp))));
    // The label goes on naming the picked file although the run has deleted it; a run does not
    // clear the pick.
    expect_shows_path(path_label(), photo);
    // A picked file that no longer exists counts as nothing found, and not as skipped.
    expect_nothing_found(convert());
}

TEST_F(PhotoToWebPViewTest, TheOutputFolderIsReplacedByAPickAndKeptOnCancel) {
    const fs::path photo = temp / "foto.png";
    write_image(photo, 4, "PNG");
    const fs::path first = temp / "salida";
    const fs::path second = temp / "otra" / "salida nueva";  // made by the run, parents too

    pick_output(QDir::fromNativeSeparators(as_text(first)));
    expect_shows_path(output_label(), first);
    pick_output(QDir::fromNativeSeparators(as_text(second)));
    // An empty answer is a cancel: the folder picked just before has to stay.
    pick_output({});
    EXPECT_EQ(file_dialog::take_asked(), std::vector<file_dialog::Kind>(3, file_dialog::Kind::folder));
    expect_shows_path(output_label(), second);
    EXPECT_EQ(text_colour(output_label()), hint);

    pick_file(photo);
    EXPECT_EQ(convert().box.title, QStringLiteral("Conversión completada"));
    EXPECT_TRUE(fs::exists(second / "foto.webp"));
    EXPECT_FALSE(fs::exists(temp / "foto.webp"));
    // Picking a folder does not create it: the first one was replaced before any run, so it must
    // not exist.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(photo));
}

// A path longer than the card shows its start and its last name, cut in the middle to the label's width
// whatever that is; the whole path is the tooltip and what a screen reader reads.
TEST_F(PhotoToWebPViewTest, ALongPathIsCutInItsMiddleToTheLabelsWidth) {
    // Nothing is created at this path, as the test only shows it. The three names, four separators
    // and \"final de viaje.png\" make 382 characters; the temporary folder's own path brings the
    // rest of the 400 asserted below.
    const fs::path deep = temp / std::string(120, 'a') / std::string(120, 'b') / std::string(120, 'c');
    const QString long_file = QDir::toNativeSeparators(as_text(deep / "final de viaje.png"));
    const QString long_folder = QDir::toNativeSeparators(as_text(deep / "salida"));
    ASSERT_GE(long_file.size(), 400);
    pick_source(QDir::fromNativeSeparators(long_file));
    pick_output(QDir::fromNativeSeparators(long_folder));

    struct Shown {
        QLabel* label;
        QString whole;
        QString last_name;
    };
    // Starts at the fixture's width, then goes wider and then narrower, so the text has to be cut
    // anew from the whole path in both directions and not from what was already cut.
    for (const int width : {820, 1600, 500}) {
        holder->setFixedWidth(width);
        QCoreApplication::processEvents();  // lays the card out again
        for (const Shown& shown : {Shown{path_label(), long_file, QStringLiteral("final de viaje.png")},
                                   Shown{output_label(), long_folder, QStringLiteral("salida")}}) {
            SCOPED_TRACE(shown.label->objectName().toStdString() + " at " + std::to_string(width));
            const QString text = shown.label->text();
            EXPECT_TRUE(text.startsWith(shown.whole.left(12))) << text.toStdString();
            EXPECT_TRUE(text.endsWith(shown.last_name)) << text.toStdString();
            EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
            EXPECT_LE(shown.label->fontMetrics().horizontalAdvance(text), shown.label->contentsRect().width());
            // With the line above, this keeps the text within 40 pixels of the room it has: in a
            // label 700 wide it must take from 661 to 700, so no more is cut than needed.
            EXPECT_GT(shown.label->fontMetrics().horizontalAdvance(text), shown.label->contentsRect().width() - 40);
            EXPECT_LE(shown.label->geometry().right(), child<QFrame>("card")->width() - 18);
            EXPECT_EQ(shown.label->toolTip(), shown.whole);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(shown.label)->text(QAccessible::Name), shown.whole);
            EXPECT_FALSE(shown.label->wordWrap());
            EXPECT_EQ(shown.label->font().pixelSize(), 13);
            EXPECT_EQ(text_colour(shown.label), hint);
        }
    }

    // Widened while hidden, as a search hides the card, it is cut to its new width once shown again.
    holder->setFixedWidth(500);
    QCoreApplication::processEvents();
    // A copy of the text at 500 pixels, since the label's own changes below.
    const QString narrow = path_label()->text();
    holder->hide();
    // Resized between hide and show, so the label learns its new width only when it is shown
    // again; the events processed after that let the layout do it.
    holder->setFixedWidth(1600);
    holder->show();
    QCoreApplication::processEvents();
    EXPECT_GT(path_label()->text().size(), narrow.size() + 40) << path_label()->text().toStdString();
    EXPECT_TRUE(path_label()->text().contains(QChar(0x2026)));
    EXPECT_LE(path_label()->fontMetrics().horizontalAdvance(path_label()->text()),
              path_label()->contentsRect().width());
    EXPECT_EQ(path_label()->toolTip(), long_file);

    // A path that fits is shown whole, with no tooltip.
    holder->setFixedWidth(1600);
    const fs::path photo = temp / "foto.png";
    pick_file(photo);
    EXPECT_EQ(path_label()->text(), QDir::toNativeSeparators(as_text(photo)));
    // The label still had the long path's tooltip, so a path that fits has to clear it and not
    // just leave it unset.
    EXPECT_TRUE(path_label()->toolTip().isEmpty());
}

// The conversion holds the UI thread, yet the busy button is drawn before it starts and the wait cursor shows;
// both are gone before the box opens, whatever the run found.
TEST_F(PhotoToWebPViewTest, TheBusyButtonAndTheWaitCursorShowWhileTheRunGoes) {
    const fs::path photo = temp / "foto.png";
    write_image(photo, 6, "PNG");
    fs::create_directory(temp / "vacía");
    // A window that is not yet exposed gets no paint events, and the gate below waits for one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(holder.get()));
    QPushButton* button = convert_button();

    // Every time the button is drawn busy: the cursor at that moment.
    std::vector<Qt::CursorShape> cursors_while_busy;
    // Watches the button's paint events and notes the cursor at each one drawn with the busy text.
    // It returns false, so the button is still painted, and writes to a vector that it only refers
    // to.
    class BusyPaints : public QObject {
    public:
        explicit BusyPaints(std::vector<Qt::CursorShape>& seen) : seen(seen) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint &&
                static_cast<QPushButton*>(watched)->text().startsWith(QStringLiteral("Convirtiendo..."))) {
                const QCursor* cursor = QGuiApplication::overrideCursor();
                // With no override cursor an arrow is noted, which makes the count of wait cursors
                // below fall short.
                seen.push_back(cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
            }
            return false;
        }
        std::vector<Qt::CursorShape>& seen;
    } busy_paints(cursors_while_busy);
    button->installEventFilter(&busy_paints);
    // The run is held at its first count until the busy button has been drawn: the window paints meanwhile.
    phototowebp_view::_use_conversion_gate([&cursors_while_busy](std::size_t /*handled*/, std::size_t /*all*/) {
        // The gate has to be called off the UI thread: it blocks here until a call on that thread
        // has run. The promise can be a local taken by reference, because wait() keeps it alive
        // until it is set.
        std::promise<void> drawn;
        ui_thread::post([&drawn, &cursors_while_busy] {
            // wait_until runs the UI thread's events, and the paint event of the busy button comes
            // through there. Once a paint is noted, later counts pass at once.
            wait_until([&cursors_while_busy] { return !cursors_while_busy.empty(); });
            drawn.set_value();
        });
        drawn.get_future().wait();
    });

    struct Run {
        const char* what;
        std::function<void()> pick;
        const char* title;
    };
    for (const Run& run : {Run{"an image", [&] { pick_file(photo); }, "Conversión completada"},
                           Run{"nothing gathered", [&] { pick_folder(temp / "vacía"); }, "Resultado"}}) {
        SCOPED_TRACE(run.what);
        run.pick();
        // Cleared after the pick, so that only paints from this run are judged.
        cursors_while_busy.clear();
        // Starts as true, so that a box which never opened fails the check below.
        bool cursor_while_open = true;
        message_box::set_next_answer(QMessageBox::Ok,
                                     [&] { cursor_while_open = QGuiApplication::overrideCursor() != nullptr; });
        QTest::mouseClick(button, Qt::LeftButton);
        const std::vector<message_box::Shown> shown = message_box::take_shown();
        ASSERT_EQ(shown.size(), 1U);
        EXPECT_EQ(shown.front().title, QString::fromUtf8(run.title));
        // Only the run with an image must have been drawn busy; one that gathers nothing may end
        // before a paint.
        if (std::string_view(run.what) == "an image") {
            ASSERT_FALSE(cursors_while_busy.empty());
        }
        // Every paint noted must have had the wait cursor. An empty list passes as 0 of 0, which
        // is why the image run is checked for one above.
        EXPECT_EQ(std::count(cursors_while_busy.begin(), cursors_while_busy.end(), Qt::WaitCursor),
                  static_cast<std::ptrdiff_t>(cursors_while_busy.size()));
        EXPECT_FALSE(cursor_while_open);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // The gate refers to cursors_while_busy and stays installed until it is replaced, so it is
    // taken off before that vector goes.
    phototowebp_view::_use_conversion_gate({});
    button->removeEventFilter(&busy_paints);
}

// The run is held at each count by the gate while the UI thread looks at the card: the look itself is a call that
// the UI thread runs while the click is still being handled.
TEST_F(PhotoToWebPViewTest, WhileTheRunGoesTheWindowShowsTheCountAndTakesNoInput) {
    for (int i = 0; i < 3; ++i) {
        write_image(temp / "fotos" / ("foto" + std::to_string(i) + ".png"), i, "PNG");
    }
    // Another card's button and the search box, in the same window.
    auto* other_button = new QPushButton(QStringLiteral("Vaciar papelera"), holder.get());
    auto* search = new QLineEdit(holder.get());
    // Both were added to a window already shown and need their own show(), or the clicks below
    // would find them hidden.
    other_button->show();
    search->show();
    int other_clicks = 0;
    QObject::connect(other_button, &QPushButton::clicked, [&other_clicks] { ++other_clicks; });
    pick_folder(temp / "fotos");

    struct Look {
        QString button_text;
        QString button_name;
        QString card_name;
    };
    std::vector<Look> looks;
    // Each call blocks the run until the UI thread has looked, so looks is written on that thread
    // alone and is complete when the click returns.
    phototowebp_view::_use_conversion_gate([&](std::size_t /*handled*/, std::size_t /*all*/) {
        std::promise<void> looked;
        ui_thread::post([&] {
            QPushButton* button = convert_button();
            looks.push_back({button->text(), QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
                             button->parentWidget()->accessibleName()});
            // Input sent in the middle of the run, to a button and a field outside the card; both
            // must stay untouched.
            QTest::mouseClick(other_button, Qt::LeftButton);
            QTest::keyClicks(search, QStringLiteral("webp"));
            looked.set_value();
        });
        looked.get_future().wait();
    });
    std::size_t looks_at_box = 0;
    // Notes how many looks there were when the box opened, to show that every count came before it
    // and none after.
    message_box::set_next_answer(QMessageBox::Ok, [&] { looks_at_box = looks.size(); });
    QTest::mouseClick(convert_button(), Qt::LeftButton);
    phototowebp_view::_use_conversion_gate({});

    const std::vector<message_box::Shown> shown = message_box::take_shown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown.front().title, QStringLiteral("Conversión completada"));
    EXPECT_EQ(looks_at_box, 4U);
    // Three images give four counts, 0 to 3: one before the first image and one after each.
    // ASSERT, because the loop below takes its expected number from the index.
    ASSERT_EQ(looks.size(), 4U);
    for (std::size_t handled = 0; handled < looks.size(); ++handled) {
        SCOPED_TRACE(handled);
        const QString count = QStringLiteral("Convirtiendo... %1 de 3").arg(handled);
        EXPECT_EQ(looks[handled].button_text, count);
        EXPECT_EQ(looks[handled].button_name, count);
        EXPECT_EQ(looks[handled].card_name, QStringLiteral("Convertir imágenes a WebP: ") + count);
    }
    EXPECT_EQ(other_clicks, 0);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(convert_button()->text(), idle_text);
    // Input reaches the window again once the run is over.
    QTest::mouseClick(other_button, Qt::LeftButton);
    // Exactly one click in all: the button does work, so the 0 above came from the run holding
    // input back and not from a missing connection.
    EXPECT_EQ(other_clicks, 1);
}

// Each quality gives its own WebP bytes for the same picture, so the file that the card writes tells which
// quality reached the conversion.
TEST_F(PhotoToWebPViewTest, OnlyTheTenStepsReachTheConversion) {
    const fs::path photo = temp / "foto.png";
    write_image(photo, 5, "PNG");
    std::map<int, std::string> expected;
    std::set<std::string> distinct;
    for (int quality = 10; quality <= 100; quality += 10) {
        // Each quality writes to a folder of its own, as the file is named foto.webp every time
        // and would otherwise replace the one before.
        const fs::path reference = temp / "referencia" / std::to_string(quality);
        ASSERT_TRUE(std::get<0>(phototowebp::convert_image_to_webp(photo, quality, true, reference)));
        expected[quality] = bytes_of(reference / "foto.webp");
        distinct.insert(expected[quality]);
    }
    // If two qualities gave the same bytes, a wrong one could pass for the right one; all ten have
    // to differ for the comparisons below to mean anything.
    ASSERT_EQ(distinct.size(), expected.size());

    const fs::path out = temp / "salida";
    pick_file(photo);
    pick_output(QDir::fromNativeSeparators(as_text(out)));
    QSlider* quality = slider();
    // Does what the mouse does to a slider: press, move, release. A position between two steps has
    // to end on a step.
    const auto drag_to = [quality](int position) {
        quality->setSliderDown(true);
        quality->setSliderPosition(position);
        quality->setSliderDown(false);
    };

    struct Move {
        const char* what;
        std::function<void()> act;
        int value;
    };
    // The moves build on each other, each starting from the value the last one left, so their
    // order matters: 80 goes to 90 by the arrow, and page down at the end gives 40 because the
    // drag before it left 50. Values between steps go to the nearest, halves upwards: 37 to 40, 55
    // to 60, 14 to 10, 73 to 70.
    const std::vector<Move> moves{
        {"untouched", [] {}, 80},
        {"right arrow", [&] { QTest::keyClick(quality, Qt::Key_Right); }, 90},
        {"end", [&] { QTest::keyClick(quality, Qt::Key_End); }, 100},
        {"right arrow at the end", [&] { QTest::keyClick(quality, Qt::Key_Right); }, 100},
        {"home", [&] { QTest::keyClick(quality, Qt::Key_Home); }, 10},
        {"left arrow at the start", [&] { QTest::keyClick(quality, Qt::Key_Left); }, 10},
        {"page up", [&] { QTest::keyClick(quality, Qt::Key_PageUp); }, 20},
        {"up arrow", [&] { QTest::keyClick(quality, Qt::Key_Up); }, 30},
        {"set 37", [&] { quality->setValue(37); }, 40},
        {"set 55", [&] { quality->setValue(55); }, 60},
        {"set 14", [&] { quality->setValue(14); }, 10},
        {"set 99", [&] { quality->setValue(99); }, 100},
        {"drag to 73", [&] { drag_to(73); }, 70},
        {"drag to 46", [&] { drag_to(46); }, 50},
        {"page down", [&] { QTest::keyClick(quality, Qt::Key_PageDown); }, 40},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        move.act();
        EXPECT_EQ(quality->value(), move.value);
        // The handle must stand on the step too: a right value with the handle between two steps
        // would show the user something else.
        EXPECT_EQ(quality->sliderPosition(), move.value);
        EXPECT_EQ(convert().box.title, QStringLiteral("Conversión completada"));
        // Every run writes the same file, so it has to replace the earlier one for these bytes to
        // match the new quality.
        EXPECT_EQ(bytes_of(out / "foto.webp"), expected[move.value]);
    }
}

}  // namespace
}  // namespace tarvelo
