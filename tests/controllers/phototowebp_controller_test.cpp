// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/phototowebp_controller.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "support/image_fixtures.h"
#include "support/temp_folder.h"
#ifndef _WIN32
#include "support/test_mount.h"
#endif
#include "support/unprivileged.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using phototowebp::PhotoToWebPResult;
using test_support::read_webp;
using test_support::TempFolder;
using test_support::write_bytes;
using test_support::write_file;

// Runs the controller's conversion over real files and compares what it reports with what is then
// on disk. Each test lays out a tree in the fixture's temporary folder, hands a picked path to
// run_conversion, and checks the converted and skipped lists, the WebP files written and the
// sources kept or deleted. The third argument keeps the sources when true and lets them go when
// false; without an output folder each WebP file lands beside its source. Several tests gather the
// same path with get_images_from_path, whose order the progress counts follow. The pictures hold
// PNG data whatever extension their names carry.
void write_image(const fs::path& path, int width = 8) {
    QImage image(width, 6, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    fs::create_directories(path.parent_path());
    // A failed ASSERT only returns from this helper, so the calling test goes on without the
    // picture.
    ASSERT_TRUE(image.save(QString::fromStdU16String(path.u16string()), "png")) << path;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder, while
// several runs inside one test go through the same controller.
class PhotoToWebPControllerTest : public ::testing::Test {
protected:
    TempFolder temp;
    PhotoToWebPController controller;
};

// Nothing gathered must come back as no result at all, which callers can tell from a result whose
// lists are empty.
TEST_F(PhotoToWebPControllerTest, NothingGatheredGivesNoResultAndTouchesNothing) {
    if (!test_support::can_make_symlinks()) {
        GTEST_SKIP() << test_support::cannot_make_symlinks;
    }
    fs::create_directory(temp / "vacia");
    write_file(temp / "sin-imagenes" / "nota.txt");
    write_file(temp / "sin-imagenes" / "escaneo.tif");
    // The link's target is never created: picked directly, a broken link gathers nothing.
    fs::create_symlink(temp / "ninguna", temp / "rota");
    const fs::path output = temp / "salida";
    for (const char* name : {"vacia", "sin-imagenes", "no-existe", "rota"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(controller.get_images_from_path(temp / name).empty());
        EXPECT_FALSE(controller.run_conversion(temp / name, 80, false, output).has_value());
    }
    EXPECT_FALSE(controller.run_conversion(fs::path(), 80, true, std::nullopt).has_value());
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(fs::exists(temp / "sin-imagenes" / "escaneo.tif"));
}

// A picked file is gathered whatever its name, so an unsupported one reaches the conversion and is
// reported as skipped. The same file inside a picked folder would not be gathered at all.
TEST_F(PhotoToWebPControllerTest, PickedUnsupportedFileEndsSkipped) {
    write_bytes(temp / "nota.txt", "hola");
    const auto result = controller.run_conversion(temp / "nota.txt", 80, false, temp / "salida");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->converted.empty());
    EXPECT_EQ(result->skipped, std::vector<fs::path>{temp / "nota.txt"});
    // Skipped files add nothing to either total, so the 4 bytes of nota.txt do not show here.
    EXPECT_EQ(result->total_original_size, 0U);
    EXPECT_EQ(result->total_new_size, 0U);
    EXPECT_FALSE(fs::exists(temp / "salida"));
}

TEST_F(PhotoToWebPControllerTest, RunConvertsTheGatheredTreeIntoOneFolder) {
    const fs::path top = temp / "fotos";
    // Each picture has its own width, so that an output can be traced back to its source by its
    // size.
    write_image(top / "a.png", 4);
    write_image(top / "sub" / "B.JPG", 5);
    write_image(top / "sub" / "mas" / "c.gif", 6);
    // Its extension gets this one gathered and its contents get it skipped; nota.txt below is not
    // gathered and so appears in neither list.
    write_bytes(top / "rota.png", "nada");
    write_bytes(top / "nota.txt", "hola");
    // Neither of these two levels exists yet, so the run has to create both.
    const fs::path output = temp / "salida" / "webp";

    const auto result = controller.run_conversion(top, 80, true, output);
    ASSERT_TRUE(result.has_value());
    // Gathering after the run still gives the four sources, because they were kept and the output
    // folder lies outside the picked one: 3 converted and 1 skipped.
    const std::vector<fs::path> gathered = controller.get_images_from_path(top);
    EXPECT_EQ(result->converted.size() + result->skipped.size(), gathered.size());
    EXPECT_EQ(result->skipped, std::vector<fs::path>{top / "rota.png"});
    EXPECT_EQ(result->total_original_size, fs::file_size(top / "a.png") + fs::file_size(top / "sub" / "B.JPG") +
                                               fs::file_size(top / "sub" / "mas" / "c.gif"));
    // The tree is flattened: sub/mas/c.gif ends up as c.webp directly in the output folder.
    EXPECT_EQ(result->total_new_size,
              fs::file_size(output / "a.webp") + fs::file_size(output / "B.webp") + fs::file_size(output / "c.webp"));
    EXPECT_EQ(read_webp(output / "c.webp").value_or(test_support::WebPContents{}).width, 6);
}

// The count is told after each source is handled, its WebP file already in place: a picked file and a folder.
TEST_F(PhotoToWebPControllerTest, TheProgressCountsTheHandledSourcesOfTheGatheredOnes) {
    write_image(temp / "sola.png");
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        write_image(temp / "fotos" / name);
    }
    write_bytes(temp / "fotos" / "rota.png", "nada");
    for (const fs::path& picked : {temp / "sola.png", temp / "fotos"}) {
        SCOPED_TRACE(picked.string());
        // Taken before the run, so that the callback can turn a count back into the source it
        // stands for.
        const std::vector<fs::path> gathered = controller.get_images_from_path(picked);
        std::vector<std::pair<std::size_t, std::size_t>> told;
        std::vector<bool> written_when_told;
        const auto result =
            controller.run_conversion(picked, 80, true, temp / "salida", [&](std::size_t handled, std::size_t all) {
                told.emplace_back(handled, all);
                // The first call comes with 0, before any source is handled, and has no file to
                // look for.
                if (handled > 0) {
                    // A count of 1 means that gathered[0] has just been handled, hence the step
                    // back by one.
                    const fs::path& source = gathered.at(handled - 1);
                    // The broken picture never gets a WebP file; it counts as fulfilled so that
                    // the list keeps one entry per source.
                    written_when_told.push_back(source.filename() == "rota.png" ||
                                                fs::exists(temp / "salida" / source.stem().concat(".webp")));
                }
                return true;
            });
        ASSERT_TRUE(result.has_value());
        std::vector<std::pair<std::size_t, std::size_t>> expected;
        // One call more than there are sources: the folder with four gives (0,4), (1,4) up to
        // (4,4), and the single file gives (0,1) and (1,1).
        for (std::size_t handled = 0; handled <= gathered.size(); ++handled) {
            expected.emplace_back(handled, gathered.size());
        }
        EXPECT_EQ(told, expected);
        EXPECT_EQ(written_when_told, std::vector<bool>(gathered.size(), true));
    }
}

// Stopped, as when the window closes mid-run: between two sources, with no file of its own left half written and no
// source deleted, though the sources were to go.
TEST_F(PhotoToWebPControllerTest, AStoppedRunEndsBetweenTwoSourcesAndDeletesNothing) {
    const fs::path top = temp / "fotos";
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        write_image(top / name);
    }
    // Stops before the first source, between two sources, and after the last one. The stop at 3
    // shows that even a run with everything converted deletes no source if its last call is
    // refused.
    for (std::size_t stop_at : {0, 1, 3}) {
        SCOPED_TRACE(stop_at);
        // Clears the WebP files of the previous round, which would otherwise be counted among the
        // names found in this one. The PNG files need no renewal, since no round may delete them.
        for (const auto& entry : fs::directory_iterator(top)) {
            if (entry.path().extension() == ".webp") {
                fs::remove(entry.path());
            }
        }
        std::size_t last_told = 0;
        const auto result =
            controller.run_conversion(top, 80, false, std::nullopt, [&](std::size_t handled, std::size_t) {
                last_told = handled;
                // The answer turns false at the count stop_at itself, so exactly that many sources
                // have been handled by then.
                return handled < stop_at;
            });
        ASSERT_TRUE(result.has_value());
        // A refused call must be the last one; a later call would have raised this count.
        EXPECT_EQ(last_told, stop_at);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(top)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected{"a.png", "b.png", "c.png"};
        // The new WebP files are not gathered, so this is still the three PNG files in the order
        // the run took them.
        const std::vector<fs::path> gathered = controller.get_images_from_path(top);
        for (std::size_t i = 0; i < stop_at; ++i) {
            expected.push_back(gathered.at(i).stem().string() + ".webp");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        // Sources never reached are listed as skipped: a stop at 1 gives 1 converted and 2
        // skipped.
        EXPECT_EQ(result->converted.size() + result->skipped.size(), 3U);
        EXPECT_EQ(result->converted.size(), stop_at);
    }
}

TEST_F(PhotoToWebPControllerTest, RunsInARowConvertAgainOrFindOnlyWhatFailed) {
    const fs::path top = temp / "fotos";
    write_image(top / "a.png");
    write_image(top / "sub" / "b.png");
    write_bytes(top / "rota.jpg", "nada");

    // The second round meets the WebP files of the first beside the sources and must still report
    // both pictures as converted.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const auto kept = controller.run_conversion(top, 80, true, std::nullopt);
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->converted.size(), 2U);
        EXPECT_EQ(kept->skipped, std::vector<fs::path>{top / "rota.jpg"});
    }
    const auto dropped = controller.run_conversion(top, 80, false, std::nullopt);
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->converted.size(), 2U);
    // The run before deleted the two converted sources, so only the broken one is left. It is
    // still gathered, which is why there is a result and not an empty optional.
    const auto again = controller.run_conversion(top, 80, false, std::nullopt);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->converted.empty());
    EXPECT_EQ(again->skipped, std::vector<fs::path>{top / "rota.jpg"});
    EXPECT_TRUE(read_webp(top / "sub" / "b.webp"));
}

// A folder the user may not read (lost+found, System Volume Information) stays so in a later run: it does not
// make the sources of a run with an output folder stay, as a folder that failed to open does.
TEST_F(PhotoToWebPControllerTest, AFolderTheUserMayNotReadHoldsBackNoDeletion) {
    if (!test_support::can_switch_user()) {
        GTEST_SKIP() << "needs root to make a folder that another user cannot list";
    }
    // The other user has to be able to pass through the temporary folder to reach the tree below
    // it.
    fs::permissions(temp.path(), fs::perms::all, fs::perm_options::replace);
    const fs::path top = temp / "fotos";
    write_image(top / "a.png");
    write_image(top / "z" / "c.png");
    fs::create_directories(top / "cerrada");
    // The run creates top/webp and deletes sources, which takes write permission on the folders
    // holding them, so these change hands. The folder "cerrada" is left out on purpose: it keeps
    // its owner and, with owner-only permissions, stays shut to the other user.
    for (const fs::path& path : {top, top / "a.png", top / "z", top / "z" / "c.png"}) {
        test_support::give_to_unprivileged(path);
    }
    fs::permissions(top / "cerrada", fs::perms::owner_all, fs::perm_options::replace);

    // The checks are folded into one number, 0 when all of them hold, which is what comes back
    // from the unprivileged run.
    const int outcome = test_support::run_unprivileged([&] {
        const auto result = controller.run_conversion(top, 80, false, top / "webp");
        return result && result->converted.size() == 2 && !fs::exists(top / "a.png") &&
                       fs::exists(top / "webp" / "c.webp")
                   ? 0
                   : 1;
    });
    EXPECT_EQ(outcome, 0);
}

#ifndef _WIN32
TEST_F(PhotoToWebPControllerTest, PicturesOnAVolumeMountedBelowThePickedFolderAreConvertedAndLinksStillNot) {
    if (!test_support::can_mount()) {
        GTEST_SKIP() << "needs root to mount a tmpfs below the picked folder";
    }
    const fs::path top = temp / "Fotos";
    write_image(top / "casa.png");
    write_image(temp / "fuera" / "lejos.png");
    // Mounted before the pictures are written to it: files put in the folder earlier would be
    // hidden under the volume.
    const test_support::TestMount stick(top / "usb");
    ASSERT_TRUE(stick.mounted());
    write_image(top / "usb" / "playa.png");
    write_image(top / "usb" / "viaje" / "puerto.png");
    // Leads from the volume to a folder outside the picked tree, so following it would convert and
    // delete lejos.png.
    fs::create_directory_symlink(temp / "fuera", top / "usb" / "enlace");

    const auto result = controller.run_conversion(top, 80, false, std::nullopt);
    ASSERT_TRUE(result.has_value());
    // Sorted in a copy, so that the comparison does not depend on the order in which the folders
    // were walked.
    std::vector<fs::path> converted = result->converted;
    std::sort(converted.begin(), converted.end());
    EXPECT_EQ(converted, (std::vector<fs::path>{top / "casa.png", top / "usb" / "playa.png",
                                                top / "usb" / "viaje" / "puerto.png"}));
    EXPECT_TRUE(result->skipped.empty());
    EXPECT_TRUE(read_webp(top / "usb" / "playa.webp"));
    EXPECT_TRUE(read_webp(top / "usb" / "viaje" / "puerto.webp"));
    EXPECT_FALSE(fs::exists(top / "usb" / "playa.png"));
    // Behind the link on the stick: neither converted nor deleted.
    EXPECT_TRUE(fs::exists(temp / "fuera" / "lejos.png"));
    EXPECT_FALSE(fs::exists(temp / "fuera" / "lejos.webp"));
}
#endif

}  // namespace
}  // namespace tarvelo
