// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/phototowebp_controller.h"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_file;

TEST(PhotoToWebPGatheringTest, OneGroupPerExtensionInTheWalksOrderAndThePickedFileAlone) {
    const TempFolder temp;
    const fs::path top = temp / "fotos";
    for (const char* name : {"a.PNG", "nota.txt", "sub/b.jpg", "sub/mas/c.png", "escaneo.tif", "d.Jpeg"}) {
        write_file(top / name);
    }
    fs::create_directories(top / "viaje.gif");
    const PhotoToWebPController controller;

    const std::vector<fs::path> gathered = controller.get_images_from_path(top);
    ASSERT_EQ(gathered.size(), 5U);
    // ".gif" before ".jpg" before ".png" before ".jpeg"; within a group the walk's order.
    EXPECT_EQ(gathered[0].lexically_normal(), (top / "viaje.gif").lexically_normal());
    EXPECT_EQ(gathered[1].lexically_normal(), (top / "sub/b.jpg").lexically_normal());
    const std::vector<fs::path> pngs{gathered[2].lexically_normal(), gathered[3].lexically_normal()};
    EXPECT_TRUE(pngs == (std::vector<fs::path>{(top / "a.PNG").lexically_normal(),
                                               (top / "sub/mas/c.png").lexically_normal()}) ||
                pngs == (std::vector<fs::path>{(top / "sub/mas/c.png").lexically_normal(),
                                               (top / "a.PNG").lexically_normal()}));
    EXPECT_EQ(gathered[4].lexically_normal(), (top / "d.Jpeg").lexically_normal());

    EXPECT_EQ(controller.get_images_from_path(top / "nota.txt"), std::vector<fs::path>{top / "nota.txt"});
    EXPECT_TRUE(controller.get_images_from_path(temp / "no-existe").empty());
}

}  // namespace
}  // namespace tarvelo
