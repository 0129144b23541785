// SPDX-License-Identifier: GPL-3.0-or-later
// Every source that a run passes over comes with why: the converter card lists them in its message's details.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controllers/phototowebp_controller.h"
#include "app/utils/phototowebp.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;
using test_support::Rgba;
using test_support::TempFolder;
using test_support::write_bytes;

// Fills one folder with a PNG that converts and eight entries that must be passed over, runs the
// controller on the folder and checks the reason given for each. The result holds two parallel
// lists, skipped and skip_reasons, matched by index. The test folds them into a map keyed by file
// name, so the comparison does not depend on the order in which the folder was listed.
TEST(PhotoToWebPSkipReasons, EachSkippedSourceSaysWhy) {
    TempFolder temp;
    const fs::path picked = temp / "fotos";
    const std::vector<Rgba> red(16 * 16, Rgba{200, 20, 20, 255});
    const std::string jpeg = test_support::encoded_picture(16, 16, red, "jpeg");
    std::string wide = test_support::png_without_pixels(1, 1);
    // The PNG signature, the chunk length and the name IHDR take 16 bytes, so the big-endian width
    // is bytes 16 to 19; setting byte 17 turns 00 00 00 01 into 00 01 00 01.
    wide[16 + 1] = '\x01';  // a width of 65,537 pixels
    test_support::write_image(picked / "buena.png", 12);
    test_support::write_image(picked / "foto.png", 14);
    write_bytes(picked / "foto.jpg", jpeg);
    write_bytes(picked / "nota.txt.png", "una nota, no una imagen");
    write_bytes(picked / "ancha.png", wide);
    write_bytes(picked / "cortada.jpg", jpeg.substr(0, jpeg.size() / 2));
    write_bytes(picked / "paginas.tiff", test_support::tiff_bytes({{4, 4, std::vector<Rgba>(16, Rgba{1, 2, 3, 255})},
                                                                   {4, 4, std::vector<Rgba>(16, Rgba{4, 5, 6, 255})}}));
    fs::create_directories(picked / "viaje.jpg");
    test_support::write_image(picked / ".png", 16);  // a whole PNG, but its name has no extension before its end

    const auto result = PhotoToWebPController().run_conversion(picked, 80, false, std::nullopt);
    ASSERT_TRUE(result);
    // A hard stop, because the loop below uses positions in skipped to index skip_reasons.
    ASSERT_EQ(result->skip_reasons.size(), result->skipped.size());
    std::map<std::string, SkipReason> reasons;
    for (std::size_t i = 0; i < result->skipped.size(); ++i) {
        reasons[result->skipped[i].filename().string()] = result->skip_reasons[i];
    }
    const std::map<std::string, SkipReason> expected{
        {"foto.png", SkipReason::shared_output},     {"foto.jpg", SkipReason::shared_output},
        {"nota.txt.png", SkipReason::not_a_picture}, {"ancha.png", SkipReason::too_large},
        {"cortada.jpg", SkipReason::damaged},        {"paginas.tiff", SkipReason::several_pictures},
        {"viaje.jpg", SkipReason::not_a_picture},    {".png", SkipReason::extension},
    };
    EXPECT_EQ(reasons, expected);
    EXPECT_EQ(result->converted, std::vector<fs::path>{picked / "buena.png"});
}

}  // namespace
}  // namespace tarvelo::phototowebp
