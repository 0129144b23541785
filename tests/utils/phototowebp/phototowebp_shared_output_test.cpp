// SPDX-License-Identifier: GPL-3.0-or-later
// Sources of one run whose WebP files share one name, on a file system that ignores case (exFAT, as on
// memory cards) and on one that does not: every image survives, as a source or as its WebP file.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "app/utils/phototowebp.h"
#include "support/image_fixtures.h"
#include "support/loop_volume.h"
#include "support/temp_folder.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;
using test_support::read_webp;
using test_support::sorted_names;
using test_support::TempFolder;
using test_support::write_image;

struct SharedNameCase {
    const char* label;
    const char* first;  // converted first, 6 pixels wide
    const char* first_format;
    const char* second;  // converted second, 10 pixels wide
    const char* second_format;
    const char* output_dir;  // relative to the volume; none when empty
    const char* first_webp;  // relative to the volume
    const char* second_webp;
};

void PrintTo(const SharedNameCase& c, std::ostream* out) {
    *out << c.label;
}

const SharedNameCase shared_name_cases[] = {
    {"one folder", "Foto.png", "png", "foto.jpg", "jpg", "", "Foto.webp", "foto.webp"},
    {"two folders, one output folder", "2023/IMG_0001.JPG", "jpg", "2024/img_0001.png", "png", "webp",
     "webp/IMG_0001.webp", "webp/img_0001.webp"},
};

// Runs the two sources with the originals dropped and checks what every file system must give: the later
// WebP file is the one that stays, and no image is lost.
PhotoToWebPResult convert_both(const fs::path& root, const SharedNameCase& c) {
    write_image(root / c.first, 6, 4, c.first_format);
    write_image(root / c.second, 10, 4, c.second_format);
    const std::optional<fs::path> output_dir = *c.output_dir ? std::optional(root / c.output_dir) : std::nullopt;
    const PhotoToWebPResult result = convert_paths_to_webp({root / c.first, root / c.second}, 80, false, output_dir);
    const auto second = read_webp(root / c.second_webp);
    EXPECT_TRUE(second && second->width == 10) << "the later WebP file is the one that stays";
    return result;
}

class SharedOutputNameTest : public ::testing::TestWithParam<SharedNameCase> {
protected:
    TempFolder temp;
};

// One WebP file holds one of the two pictures: both sources stay, counted as not deleted, also on later runs.
TEST_P(SharedOutputNameTest, OnACaseInsensitiveVolumeBothSourcesStay) {
    const test_support::LoopVolume volume(temp.path());
    if (!volume.mounted()) {
        GTEST_SKIP() << "no exFAT volume: " << volume.failure();
    }
    const SharedNameCase& c = GetParam();
    const fs::path& root = volume.root();
    for (int run = 0; run < 2; ++run) {
        const PhotoToWebPResult result = convert_both(root, c);
        EXPECT_TRUE(result.converted.empty());
        EXPECT_EQ(result.skipped.size(), 2U);
        EXPECT_TRUE(fs::exists(root / c.first));
        EXPECT_TRUE(fs::exists(root / c.second));
    }
    const fs::path output_folder = fs::path(root / c.second_webp).parent_path();
    EXPECT_EQ(sorted_names(output_folder).size(), *c.output_dir ? 1U : 3U) << "one WebP file beside the sources";
}

// Where case tells names apart, the two WebP files are two files, each with its own picture.
TEST_P(SharedOutputNameTest, OnACaseSensitiveFolderBothSourcesGo) {
    const SharedNameCase& c = GetParam();
    const PhotoToWebPResult result = convert_both(temp.path(), c);
    EXPECT_EQ(result.converted.size(), 2U);
    EXPECT_FALSE(fs::exists(temp / c.first));
    EXPECT_FALSE(fs::exists(temp / c.second));
    const auto first = read_webp(temp / c.first_webp);
    EXPECT_TRUE(first && first->width == 6);
    EXPECT_EQ(result.total_new_size, fs::file_size(temp / c.first_webp) + fs::file_size(temp / c.second_webp));
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedOutputNameTest, ::testing::ValuesIn(shared_name_cases));

// A source that fails (a damaged BMP) beside an old WebP file of its name, and another that converts into the same
// name spelt otherwise: on the volume that ignores case, the failed one would write over the converted one's only
// copy in a later run, so that one stays, whatever the driver answers for the old spelling; where case tells the
// names apart, the old file is the failed one's own, and the other still stays, as nobody can tell the two
// apart from the names alone.
TEST(SharedOutputNameWithAFailure, TheConvertedOneStaysBesideAFailedOneOfTheSameName) {
    TempFolder temp;
    const test_support::LoopVolume volume(temp.path());
    for (const bool on_exfat : {true, false}) {
        SCOPED_TRACE(on_exfat ? "on exFAT" : "on a case-sensitive folder");
        if (on_exfat && !volume.mounted()) {
            std::cout << "no exFAT volume (" << volume.failure() << "): the case-insensitive case is not run\n";
            continue;
        }
        const fs::path root = on_exfat ? volume.root() : temp / "sensible";
        fs::create_directories(root);
        write_image(root / "IMG_0001.webp", 3, 3, "webp");  // an old one, of the name that the BMP makes
        test_support::write_bytes(root / "IMG_0001.bmp", "BM not a picture");
        write_image(root / "img_0001.jpeg", 10, 4, "jpg");
        const PhotoToWebPResult result =
            convert_paths_to_webp({root / "IMG_0001.bmp", root / "img_0001.jpeg"}, 80, false);
        EXPECT_TRUE(result.converted.empty());
        EXPECT_TRUE(fs::exists(root / "img_0001.jpeg"));
        EXPECT_TRUE(fs::exists(root / "IMG_0001.bmp"));
    }
}

// Converted alone, a source on the case-insensitive volume still goes once its WebP file is in place.
TEST(SharedOutputNameAlone, ASingleConversionOnACaseInsensitiveVolumeDeletesItsSource) {
    TempFolder temp;
    const test_support::LoopVolume volume(temp.path());
    if (!volume.mounted()) {
        GTEST_SKIP() << "no exFAT volume: " << volume.failure();
    }
    write_image(volume.root() / "Foto.PNG", 6, 4, "png");
    const auto [ok, original, converted] = convert_image_to_webp(volume.root() / "Foto.PNG", 80, false);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sorted_names(volume.root()), std::vector<fs::path>{"Foto.webp"});
}

}  // namespace
}  // namespace tarvelo::phototowebp
