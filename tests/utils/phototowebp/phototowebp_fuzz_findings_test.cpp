// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs that fuzz/phototowebp_fuzzer found, kept in tests/fixtures/fuzz/, and the behaviour next to them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/utils/phototowebp.h"
#include "support/image_fixtures.h"
#include "support/peak_memory.h"
#include "support/temp_folder.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::read_webp;
using test_support::TempFolder;
using test_support::write_bytes;

struct Finding {
    const char* fixture;
    const char* what;
};

// Each of these files once made the engine decode far more than it could encode; under every extension it
// is skipped at its header, its source untouched, and no pixel memory is ever asked for.
TEST(PhotoToWebPFuzzFindings, SavedInputsAreSkippedUnderEveryExtensionWithoutDecoding) {
    const std::vector<Finding> findings{
        {"gif-screen-2056x64256.gif",
         "a 24-byte GIF: a frame of 8 by 9 pixels on a logical screen of 2056 by 64256, taller than WebP allows; "
         "Qt reports the frame's extent as its size, yet allocates and paints the whole screen (504 MB)"},
        {"gif-screen-16384x16383.gif",
         "the same frame on a screen of 16384 by 16383, one column wider than WebP allows: 1 GB, within Qt's "
         "own limits"},
    };
    TempFolder temp;
    const long before = test_support::peak_memory_megabytes();
    for (const Finding& finding : findings) {
        const std::string bytes = read_bytes(fs::path(TARVELO_FIXTURES_DIR) / "fuzz" / finding.fixture);
        ASSERT_FALSE(bytes.empty()) << finding.fixture;
        for (std::string_view extension : SUPPORTED_EXTENSIONS) {
            SCOPED_TRACE(std::string(finding.what) + ", as " + std::string(extension));
            const fs::path source = temp / ("entrada" + std::string(extension));
            write_bytes(source, bytes);
            const PhotoToWebPResult result = convert_paths_to_webp({source}, 80, false, temp / "salida");
            EXPECT_TRUE(result.converted.empty());
            EXPECT_EQ(result.skipped, std::vector<fs::path>{source});
            EXPECT_EQ(read_bytes(source), bytes);
            EXPECT_FALSE(fs::exists(temp / "salida"));
            fs::remove(source);
        }
    }
    EXPECT_LT(test_support::peak_memory_megabytes() - before, 256) << "a skipped source's screen was allocated";
}

// The header check refuses only what WebP cannot hold: a screen larger than its first frame but within
// WebP's limits is converted whole, at the screen's size, although Qt reports the frame's size.
TEST(PhotoToWebPFuzzFindings, GifScreenLargerThanItsFrameIsConvertedWhole) {
    const test_support::Rgba red{255, 0, 0, 255};
    std::string bytes =
        test_support::gif_bytes(10, 9, {red}, {test_support::GifFrame{std::vector<std::uint8_t>(90, 0), {}}});
    bytes[6] = static_cast<char>(2010 & 0xFF);  // the screen's width, little-endian
    bytes[7] = static_cast<char>(2010 >> 8);
    TempFolder temp;
    write_bytes(temp / "lienzo.gif", bytes);
    const auto [ok, original, converted] = convert_image_to_webp(temp / "lienzo.gif", 80, true);
    EXPECT_TRUE(ok);
    const auto webp = read_webp(temp / "lienzo.webp");
    ASSERT_TRUE(webp);
    EXPECT_EQ(webp->width, 2010);
    EXPECT_EQ(webp->height, 9);
}

}  // namespace
}  // namespace tarvelo::phototowebp
