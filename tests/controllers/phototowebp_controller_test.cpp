// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/phototowebp_controller.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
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
using phototowebp::SUPPORTED_EXTENSIONS;
using test_support::read_webp;
using test_support::TempFolder;
using test_support::write_bytes;
using test_support::write_file;

void write_image(const fs::path& path, int width = 8) {
    QImage image(width, 6, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 220));
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(image.save(QString::fromStdU16String(path.u16string()), "png")) << path;
}

bool ends_in_ignoring_case(const std::string& name, std::string_view extension) {
    if (name.size() < extension.size()) {
        return false;
    }
    std::string tail = name.substr(name.size() - extension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == extension;
}

// The gathering order spelled out independently: one walk per extension, each keeping the walk's order.
std::vector<fs::path> walk_per_extension(const fs::path& top) {
    std::vector<fs::path> found;
    for (const std::string_view extension : SUPPORTED_EXTENSIONS) {
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            if (ends_in_ignoring_case(entry.path().filename().string(), extension)) {
                found.push_back(entry.path());
            }
        }
    }
    return found;
}

class PhotoToWebPControllerTest : public ::testing::Test {
protected:
    TempFolder temp;
    PhotoToWebPController controller;
};

TEST_F(PhotoToWebPControllerTest, GatheringTakesOneGroupPerExtensionInTheWalksOrder) {
    if (!test_support::can_make_symlinks()) {
        GTEST_SKIP() << test_support::cannot_make_symlinks;
    }
    const fs::path top = temp / "fotos";
    for (const char* name :
         {"a.jpg",         "B.JPG",          "c.png",         "FOTO.PNG",        ".png",        "a.b.png",
          "d.Jpeg",        "e.gif",          "f.bmp",         "g.TIFF",          "escaneo.tif", "nota.txt",
          "foto.webp",     "copia.png.bak",  "sin",           "foto.",           "sub/h.jpg",   "sub/i.png",
          "sub/mas/j.gif", "sub/mas/k.jpeg", ".oculta/l.bmp", "viaje.jpg/m.png", "otra/n.tiff", "otra/o.JPG"}) {
        write_file(top / name);
    }
    fs::create_directories(top / "vacia.gif");
    const fs::path outside = temp / "fuera";
    write_file(outside / "lejos.jpg");
    fs::create_directory_symlink(outside, top / "enlace");
    fs::create_directory_symlink(outside, top / "enlace.png");
    fs::create_symlink(outside / "lejos.jpg", top / "atajo.jpg");
    fs::create_symlink(temp / "ninguna", top / "rota.gif");

    const std::vector<fs::path> gathered = controller.get_images_from_path(top);
    EXPECT_EQ(gathered, walk_per_extension(top));

    const auto has = [&](const fs::path& path) { return std::count(gathered.begin(), gathered.end(), path) == 1; };
    for (const char* name :
         {"a.jpg", "B.JPG", "FOTO.PNG", ".png", "a.b.png", "d.Jpeg", "g.TIFF", "viaje.jpg", "viaje.jpg/m.png",
          "vacia.gif", "sub/mas/j.gif", ".oculta/l.bmp", "enlace.png", "atajo.jpg", "rota.gif"}) {
        EXPECT_TRUE(has(top / name)) << name;
    }
    EXPECT_EQ(gathered.size(), 23U);
    for (const fs::path& path : gathered) {
        EXPECT_EQ(path.string().find("lejos"), std::string::npos) << "a link to a folder was entered: " << path;
    }
    // A picked link to a folder is walked like the folder, in the same order, under the picked path.
    fs::create_directory_symlink(top, temp / "enlace-fotos");
    const std::vector<fs::path> through_link = controller.get_images_from_path(temp / "enlace-fotos");
    ASSERT_EQ(through_link.size(), gathered.size());
    for (std::size_t i = 0; i < gathered.size(); ++i) {
        EXPECT_EQ(through_link[i], temp / "enlace-fotos" / gathered[i].lexically_relative(top));
    }

    // The groups follow the extensions: ".bmp" entries first, then ".gif", and so on.
    std::size_t group = 0;
    for (const fs::path& path : gathered) {
        while (!ends_in_ignoring_case(path.filename().string(), SUPPORTED_EXTENSIONS[group])) {
            ++group;
            ASSERT_LT(group, std::size(SUPPORTED_EXTENSIONS)) << path;
        }
    }
}

TEST_F(PhotoToWebPControllerTest, PickedFileIsGatheredAloneWhateverItsName) {
    if (!test_support::can_make_symlinks()) {
        GTEST_SKIP() << test_support::cannot_make_symlinks;
    }
    write_file(temp / "nota.txt");
    write_file(temp / "foto.webp");
    write_file(temp / "destino.png");
    fs::create_symlink(temp / "destino.png", temp / "enlace");
    for (const char* name : {"nota.txt", "foto.webp", "destino.png", "enlace"}) {
        EXPECT_EQ(controller.get_images_from_path(temp / name), std::vector<fs::path>{temp / name}) << name;
    }
}

TEST_F(PhotoToWebPControllerTest, NothingGatheredGivesNoResultAndTouchesNothing) {
    if (!test_support::can_make_symlinks()) {
        GTEST_SKIP() << test_support::cannot_make_symlinks;
    }
    fs::create_directory(temp / "vacia");
    write_file(temp / "sin-imagenes" / "nota.txt");
    write_file(temp / "sin-imagenes" / "escaneo.tif");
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

TEST_F(PhotoToWebPControllerTest, PickedUnsupportedFileEndsSkipped) {
    write_bytes(temp / "nota.txt", "hola");
    const auto result = controller.run_conversion(temp / "nota.txt", 80, false, temp / "salida");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->converted.empty());
    EXPECT_EQ(result->skipped, std::vector<fs::path>{temp / "nota.txt"});
    EXPECT_EQ(result->total_original_size, 0U);
    EXPECT_EQ(result->total_new_size, 0U);
    EXPECT_FALSE(fs::exists(temp / "salida"));
}

TEST_F(PhotoToWebPControllerTest, RunConvertsTheGatheredTreeIntoOneFolder) {
    const fs::path top = temp / "fotos";
    write_image(top / "a.png", 4);
    write_image(top / "sub" / "B.JPG", 5);
    write_image(top / "sub" / "mas" / "c.gif", 6);
    write_bytes(top / "rota.png", "nada");
    write_bytes(top / "nota.txt", "hola");
    const fs::path output = temp / "salida" / "webp";

    const auto result = controller.run_conversion(top, 80, true, output);
    ASSERT_TRUE(result.has_value());
    const std::vector<fs::path> gathered = controller.get_images_from_path(top);
    EXPECT_EQ(result->converted.size() + result->skipped.size(), gathered.size());
    EXPECT_EQ(result->skipped, std::vector<fs::path>{top / "rota.png"});
    EXPECT_EQ(result->total_original_size, fs::file_size(top / "a.png") + fs::file_size(top / "sub" / "B.JPG") +
                                               fs::file_size(top / "sub" / "mas" / "c.gif"));
    EXPECT_EQ(result->total_new_size,
              fs::file_size(output / "a.webp") + fs::file_size(output / "B.webp") + fs::file_size(output / "c.webp"));
    EXPECT_EQ(read_webp(output / "c.webp").value_or(test_support::WebPContents{}).width, 6);
}

TEST_F(PhotoToWebPControllerTest, RunsInARowConvertAgainOrFindOnlyWhatFailed) {
    const fs::path top = temp / "fotos";
    write_image(top / "a.png");
    write_image(top / "sub" / "b.png");
    write_bytes(top / "rota.jpg", "nada");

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
    const auto again = controller.run_conversion(top, 80, false, std::nullopt);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->converted.empty());
    EXPECT_EQ(again->skipped, std::vector<fs::path>{top / "rota.jpg"});
    EXPECT_TRUE(read_webp(top / "sub" / "b.webp"));
}

TEST_F(PhotoToWebPControllerTest, FolderThatCannotBeListedIsPassedOver) {
    if (!test_support::can_switch_user()) {
        GTEST_SKIP() << "needs root to make a folder that another user cannot list";
    }
    fs::permissions(temp.path(), fs::perms::all, fs::perm_options::replace);
    const fs::path top = temp / "fotos";
    write_file(top / "a.png");
    write_file(top / "cerrada" / "b.png");
    write_file(top / "z" / "c.png");
    fs::permissions(top / "cerrada", fs::perms::owner_all, fs::perm_options::replace);

    const int found = test_support::run_unprivileged([&] {
        const auto gathered = controller.get_images_from_path(top);
        const auto has = [&](const fs::path& path) { return std::count(gathered.begin(), gathered.end(), path) == 1; };
        return gathered.size() == 2 && has(top / "a.png") && has(top / "z" / "c.png") ? 0 : 1;
    });
    EXPECT_EQ(found, 0);
}

// A folder the user may not read (lost+found, System Volume Information) stays so in a later run: it does not
// make the sources of a run with an output folder stay, as a folder that failed to open does.
TEST_F(PhotoToWebPControllerTest, AFolderTheUserMayNotReadHoldsBackNoDeletion) {
    if (!test_support::can_switch_user()) {
        GTEST_SKIP() << "needs root to make a folder that another user cannot list";
    }
    fs::permissions(temp.path(), fs::perms::all, fs::perm_options::replace);
    const fs::path top = temp / "fotos";
    write_image(top / "a.png");
    write_image(top / "z" / "c.png");
    fs::create_directories(top / "cerrada");
    for (const fs::path& path : {top, top / "a.png", top / "z", top / "z" / "c.png"}) {
        test_support::give_to_unprivileged(path);
    }
    fs::permissions(top / "cerrada", fs::perms::owner_all, fs::perm_options::replace);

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
    const test_support::TestMount stick(top / "usb");
    ASSERT_TRUE(stick.mounted());
    write_image(top / "usb" / "playa.png");
    write_image(top / "usb" / "viaje" / "puerto.png");
    fs::create_directory_symlink(temp / "fuera", top / "usb" / "enlace");

    const auto result = controller.run_conversion(top, 80, false, std::nullopt);
    ASSERT_TRUE(result.has_value());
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
