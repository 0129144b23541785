// SPDX-License-Identifier: GPL-3.0-or-later
// What an animated GIF costs to convert: a source whose frames would paint more pixels than any real animation
// is refused before a pixel is decoded, and a real one converts within a few decoded frames' memory.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <webp/demux.h>

#include <QBuffer>
#include <QByteArray>

#include "app/utils/phototowebp.h"
#include "app/utils/phototowebp/image_completeness.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;
using test_support::GifFrame;
using test_support::read_bytes;
using test_support::TempFolder;
using test_support::write_bytes;

void put_le16(std::string& out, int value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// A GIF89a on a logical screen of the size given, of `frames` frames of one pixel each at `left`, `top`, with a
// global palette of two colours: 23 bytes a frame.
std::string one_pixel_frames(int screen_width, int screen_height, int frames, int left = 0, int top = 0) {
    std::string out("GIF89a");
    put_le16(out, screen_width);
    put_le16(out, screen_height);
    out += std::string("\x80\0\0\xFF\0\0\0\0\xFF", 9);  // two colours: red, blue
    for (int i = 0; i < frames; ++i) {
        out += std::string("\x21\xF9\x04\x04\x02\0\0\0", 8);  // keep the frame, 20 ms
        out.push_back('\x2C');
        put_le16(out, left);
        put_le16(out, top);
        put_le16(out, 1);
        put_le16(out, 1);
        out.push_back('\0');
        // LZW of 2-bit codes, 3 bits wide: clear (4), the pixel's index, end (5).
        out += std::string("\x02\x02", 2);
        out.push_back(static_cast<char>(4 | (i % 2) << 3 | 5 << 6));
        out.push_back('\x01');
        out.push_back('\0');
    }
    out.push_back('\x3B');
    return out;
}

std::optional<image_completeness::GifImages> walk(const std::string& bytes) {
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    if (!device.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return image_completeness::gif_whole_images(device);
}

struct WalkCase {
    const char* what;
    std::string bytes;
    int images;
    std::uint64_t decoded_pixels;
};

// Every frame costs the whole canvas that Qt's reader paints it on, however small the frame itself.
TEST(GifWalk, CountsEachFrameAtTheLogicalScreensArea) {
    const std::vector<WalkCase> cases{
        {"three frames of the whole screen", test_support::gif_bytes(4, 3, {}, std::vector<GifFrame>(3, {{}, {}, 10})),
         3, 3 * 12},
        {"one-pixel frames on a large screen", one_pixel_frames(4000, 4000, 5), 5, 5 * 16'000'000ULL},
        {"a screen of 0 by 0 takes the first frame's reach", one_pixel_frames(0, 0, 2, 6, 2), 2, 2 * 7 * 3},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = walk(c.bytes);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->images, c.images);
        EXPECT_EQ(found->decoded_pixels, c.decoded_pixels);
    }
}

// 2,000 frames of one pixel on a screen of 4000 by 4000: 45 KB that Qt would paint as 32 billion pixels. It is
// refused from the walk through its blocks, before a frame is decoded, and kept as it was.
TEST(PhotoToWebPAnimationCost, AGifOfMoreFramesThanAnyAnimationIsRefusedAsTooLargeAndKept) {
    TempFolder temp;
    const std::string bomb = one_pixel_frames(4000, 4000, 2000);
    ASSERT_LT(bomb.size(), 46U * 1024);
    write_bytes(temp / "bomba.gif", bomb);
    const PhotoToWebPResult result = convert_paths_to_webp({temp / "bomba.gif"}, 80, false);
    EXPECT_TRUE(result.converted.empty());
    EXPECT_EQ(result.skipped, std::vector<fs::path>{temp / "bomba.gif"});
    EXPECT_EQ(result.skip_reasons, std::vector<SkipReason>{SkipReason::too_large});
    EXPECT_EQ(read_bytes(temp / "bomba.gif"), bomb);
    EXPECT_FALSE(fs::exists(temp / "bomba.webp"));
}

// Frames of 640 by 480 in which a band moves down: no two alike.
std::string moving_band(int frames) {
    constexpr int width = 640;
    constexpr int height = 480;
    std::vector<GifFrame> all;
    for (int f = 0; f < frames; ++f) {
        GifFrame frame{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0), {}, 4};
        for (int y = f * height / frames; y < (f * height / frames) + 40 && y < height; ++y) {
            std::fill_n(frame.indices.begin() + static_cast<std::ptrdiff_t>(y) * width, width, std::uint8_t{1});
        }
        all.push_back(std::move(frame));
    }
    return test_support::gif_bytes(width, height, {test_support::white, test_support::blue}, all);
}

// A real animation, far below the bound, converts whole and its source goes.
TEST(PhotoToWebPAnimationCost, ARealSizedAnimationStillConverts) {
    TempFolder temp;
    write_bytes(temp / "banda.gif", moving_band(24));
    const PhotoToWebPResult result = convert_paths_to_webp({temp / "banda.gif"}, 80, false);
    EXPECT_EQ(result.converted, std::vector<fs::path>{temp / "banda.gif"});
    EXPECT_FALSE(fs::exists(temp / "banda.gif"));
    const std::string webp = read_bytes(temp / "banda.webp");
    const WebPData data{reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()};
    WebPDemuxer* demuxer = WebPDemux(&data);
    ASSERT_NE(demuxer, nullptr);
    EXPECT_EQ(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH), 640U);
    EXPECT_EQ(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT), 480U);
    EXPECT_EQ(WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT), 24U);
    WebPDemuxDelete(demuxer);
}

// The most memory that the process has held since the last restart, in megabytes; the peak starts over from what
// it holds now. Nothing where the system offers neither.
std::optional<long> peak_megabytes(bool restart) {
#if defined(__linux__)
    if (restart) {
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stol(line.substr(6)) / 1024;
        }
    }
#else
    (void)restart;
#endif
    return std::nullopt;
}

struct MemoryCase {
    int width;
    int height;
    int frames;
};

// An animation's frames are decoded one at a time into Qt's reader's own canvas and handed to the encoder from
// there: the run holds one decoded frame and the source beside the encoder's own canvases, whatever the count of
// frames. Each test runs in a process of its own, whose peak is started over once the source is written.
TEST(PhotoToWebPAnimationCost, PeakMemoryStaysWithinAFewFrames) {
    const char* sizes = std::getenv("TARVELO_ANIMATION_SIZES");  // "WxHxF,..." to measure other sizes
    if (!peak_megabytes(false)) {
        GTEST_SKIP() << "this system does not tell a process's peak memory since a moment";
    }
    std::vector<MemoryCase> cases{{4096, 4096, 3}};
    if (sizes != nullptr) {
        cases.clear();
        for (std::istringstream in(sizes); in.good();) {
            MemoryCase c{};
            char x = 0;
            in >> c.width >> x >> c.height >> x >> c.frames >> x;
            cases.push_back(c);
        }
    }
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames of " << c.width << "x" << c.height);
        TempFolder temp;
        {
            std::vector<GifFrame> frames;
            for (int f = 0; f < c.frames; ++f) {
                frames.push_back({std::vector<std::uint8_t>(static_cast<std::size_t>(c.width) * c.height,
                                                            static_cast<std::uint8_t>(f % 3)),
                                  {},
                                  4});
            }
            write_bytes(temp / "grande.gif",
                        test_support::gif_bytes(c.width, c.height,
                                                {test_support::red, test_support::blue, test_support::green}, frames));
        }
        const auto before = peak_megabytes(true);
        ASSERT_TRUE(before);
        const PhotoToWebPResult result = convert_paths_to_webp({temp / "grande.gif"}, 80, true);
        const long peak = *peak_megabytes(false) - *before;
        const double frame = static_cast<double>(c.width) * c.height * 4 / (1 << 20);
        std::printf("%d frames of %dx%d: peak %ld MB above the %ld MB held before, %.1f frames of %.1f MB\n", c.frames,
                    c.width, c.height, peak, *before, peak / frame, frame);
        EXPECT_EQ(result.converted.size(), 1U);
        // Qt's canvas and the source's bytes, the encoder's three canvases and the planes of the frame it encodes:
        // about 4.7 frames. Before the encoder read the canvas where it lies, 7.7.
        EXPECT_LT(static_cast<double>(peak), 5.5 * frame + 32);
    }
}

// An animated GIF is read from its open file frame by frame, never held whole: one of three small frames padded
// with 48 MB of zeros after its trailer (which some writers leave) converts within far less than its own size.
TEST(PhotoToWebPAnimationCost, AGifIsReadFromItsFileWithoutItsBytesHeld) {
    if (!peak_megabytes(false)) {
        GTEST_SKIP() << "this system does not tell a process's peak memory since a moment";
    }
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in its quarantine: each window read of the file stays "
                    "resident, so the peak tells nothing of what the reading holds";
#endif
    constexpr long padding_megabytes = 48;
    TempFolder temp;
    {
        std::string gif = test_support::gif_bytes(64, 48, {test_support::red, test_support::blue},
                                                  {{std::vector<std::uint8_t>(64 * 48, 0), {}, 4},
                                                   {std::vector<std::uint8_t>(64 * 48, 1), {}, 4},
                                                   {std::vector<std::uint8_t>(64 * 48, 0), {}, 4}});
        gif.resize(gif.size() + (std::size_t{padding_megabytes} << 20), '\0');
        write_bytes(temp / "relleno.gif", gif);
    }
    const auto before = peak_megabytes(true);
    ASSERT_TRUE(before);
    const PhotoToWebPResult result = convert_paths_to_webp({temp / "relleno.gif"}, 80, true);
    const long peak = *peak_megabytes(false) - *before;
    EXPECT_EQ(result.converted, std::vector<fs::path>{temp / "relleno.gif"});
    EXPECT_LT(peak, padding_megabytes / 2) << "MB above the " << *before << " MB held before";
}

}  // namespace
}  // namespace tarvelo::phototowebp
