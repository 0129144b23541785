// SPDX-License-Identifier: GPL-3.0-or-later
// Sources that the converter refuses, skips and keeps: files cut short, whose first image is incomplete,
// and files of any format but BMP, GIF, JPEG, PNG and TIFF, whatever their names say. Files with the
// harmless oddities of real cameras and editors still convert.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "app/utils/phototowebp.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::read_webp;
using test_support::Rgba;
using test_support::TempFolder;
using test_support::write_bytes;

// Busy pixels, so that the image data and not the headers make up most of each file.
QImage busy_picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // For x = 10 and y = 3 this gives red 403 % 256 = 147, green 9 * 5 = 45 and blue 30.
            // Neighbours differ widely, which keeps compressed files long.
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x ^ y) * 5 % 256, (x * y) % 256));
        }
    }
    return image;
}

// The progressive flag matters to the JPEG writer; the high quality keeps its scan data long, so
// that a cut at a third or two thirds lands inside it.
std::string written_by_qt(const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    writer.write(busy_picture(64, 48));
    return bytes.toStdString();
}

// The i / 5 term shifts the pattern every five pixels, so it does not simply repeat: with 4
// colours the indices start 0, 3, 2, 1, 0, 0, 3. The number of colours must be from 1 to 256, for
// the remainder to exist and fit a byte.
std::vector<std::uint8_t> busy_indices(int count, int colours) {
    std::vector<std::uint8_t> indices;
    for (int i = 0; i < count; ++i) {
        indices.push_back(static_cast<std::uint8_t>((i * 7 + i / 5) % colours));
    }
    return indices;
}

// The casts wrap at 256: pixel 100 has red 300 - 256 = 44 and green 700 - 512 = 188.
std::vector<Rgba> busy_rgb(int count) {
    std::vector<Rgba> pixels;
    for (int i = 0; i < count; ++i) {
        pixels.push_back({static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i * 7), 90, 255});
    }
    return pixels;
}

// An EXIF block that holds a whole small JPEG, end marker included, before the picture's own data.
std::string with_thumbnail(const std::string& jpeg) {
    // The first 300 bytes of a JPEG closed with an end marker are enough here: a search that
    // stopped at the first FF D9 would take this one for the end of the picture.
    const std::string thumbnail = written_by_qt("jpeg").substr(0, 300) + "\xFF\xD9";
    const std::string payload = std::string("Exif\0\0", 6) + thumbnail;
    // The segment length counts its own two bytes but not the marker: 6 + 302 + 2 = 310, or
    // 0x0136, written high byte first as 01 36.
    const auto length = static_cast<int>(payload.size() + 2);
    std::string segment("\xFF\xE1");
    segment.push_back(static_cast<char>(length >> 8));
    segment.push_back(static_cast<char>(length & 0xFF));
    // The segment goes right after the two-byte start marker, which has to stay first in the file.
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

struct Source {
    const char* label;
    const char* name;
    // A function rather than the bytes, so that listing the cases encodes nothing and each test
    // builds its file when it needs it.
    std::function<std::string()> bytes;
};

const std::vector<Source>& complete_sources() {
    // The two TIFF layouts fail differently when cut: with the directory last the cut loses the
    // directory, while with it first the directory survives and pixels are missing. These lambdas
    // capture nothing, so copies of them can go into the test parameters.
    static const std::vector<Source> sources{
        {"baseline JPEG", "foto.jpg", [] { return written_by_qt("jpeg"); }},
        {"progressive JPEG", "foto.jpg", [] { return written_by_qt("jpeg", true); }},
        {"JPEG with a thumbnail", "foto.jpg", [] { return with_thumbnail(written_by_qt("jpeg")); }},
        {"PNG", "foto.png", [] { return written_by_qt("png"); }},
        {"GIF", "foto.gif",
         [] {
             return test_support::gif_bytes(48, 48,
                                            {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
                                            {test_support::GifFrame{busy_indices(48 * 48, 4), {}}});
         }},
        {"BMP", "foto.bmp", [] { return written_by_qt("bmp"); }},
        {"RLE8 BMP", "foto.bmp", [] { return test_support::bmp_rle8(32, 24, busy_indices(32 * 24, 256)); }},
        {"TIFF, directory last", "foto.tiff", [] { return written_by_qt("tiff"); }},
        {"TIFF, directory first", "foto.tiff",
         [] {
             return test_support::tiff_directory_first({32, 32, busy_rgb(32 * 32), 0});
         }},
    };
    return sources;
}

struct CutCase {
    Source source;
    int thirds;  // how many thirds of the file are kept
};

// GoogleTest finds this by its name and signature and prints the label in its reports, instead of
// a dump of the structure's bytes.
void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.source.label << ", " << c.thirds << "/3";
}

// Nine sources with two cuts each make 18 cases.
std::vector<CutCase> cut_cases() {
    std::vector<CutCase> cases;
    for (const Source& source : complete_sources()) {
        cases.push_back({source, 1});
        cases.push_back({source, 2});
    }
    return cases;
}

class CutSourceTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutSourceTest, IsSkippedAndKeptWhileTheWholeFileConverts) {
    const CutCase& c = GetParam();
    TempFolder temp;
    const std::string whole = c.source.bytes();
    const fs::path source = temp / c.source.name;

    write_bytes(source, whole);
    // Without this check a skipped cut file would prove nothing, as the converter might refuse the
    // whole one as well. The true argument keeps the source.
    ASSERT_TRUE(std::get<0>(convert_image_to_webp(source, 80, true))) << "the whole file converts";
    // The WebP file of the whole source must go, or the last check would find it and blame the cut
    // one. replace_extension changes its path in place, so it works on a copy.
    fs::remove(fs::path(source).replace_extension(".webp"));

    // The division rounds down: of 1000 bytes, 333 or 666 are kept.
    const std::string cut = whole.substr(0, whole.size() * static_cast<std::size_t>(c.thirds) / 3);
    write_bytes(source, cut);
    // Here false asks for converted sources to be deleted, so finding the cut file still there
    // shows that the skip protected it.
    const PhotoToWebPResult result = convert_paths_to_webp({source}, 80, false);
    EXPECT_EQ(result.skipped, std::vector<fs::path>{source});
    EXPECT_EQ(read_bytes(source), cut);
    EXPECT_FALSE(fs::exists(fs::path(source).replace_extension(".webp")));
}

INSTANTIATE_TEST_SUITE_P(Formats, CutSourceTest, ::testing::ValuesIn(cut_cases()));

// Oddities that real files carry and that leave their picture whole: they convert, and their source goes.
TEST(PhotoToWebPOddSources, HarmlessOdditiesStillConvert) {
    const std::string jpeg = written_by_qt("jpeg");
    const std::string end_marker = jpeg.substr(jpeg.size() - 2);
    const std::string png = written_by_qt("png");
    const std::string profile(200, '\x11');  // not a colour profile at all: libpng warns and ignores it
    // The lambdas hold references to the strings above, so this list must not outlive the test
    // body.
    const std::vector<Source> sources{
        {"zeros after the JPEG's end marker", "cola.jpg", [&] { return jpeg + std::string(4000, '\0'); }},
        {"extraneous bytes before the JPEG's end marker", "sobrante.jpg",
         [&] { return jpeg.substr(0, jpeg.size() - 2) + "\x12\x34\x56" + end_marker; }},
        {"a PNG colour profile that libpng warns about", "perfil.png",
         [&] {
             // qCompress puts the uncompressed length, 200 here, in four bytes before the stream;
             // a PNG chunk holds the bare zlib stream, so they are dropped.
             const QByteArray compressed = qCompress(QByteArray::fromStdString(profile)).mid(4);  // the zlib stream
             return test_support::png_with_chunk(png, "iCCP",
                                                 std::string("ICC Profile\0\0", 13) + compressed.toStdString());
         }},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.label);
        TempFolder temp;
        write_bytes(temp / source.name, source.bytes());
        const PhotoToWebPResult result = convert_paths_to_webp({temp / source.name}, 80, false);
        EXPECT_EQ(result.converted, std::vector<fs::path>{temp / source.name});
        const auto webp = read_webp(fs::path(temp / source.name).replace_extension(".webp"));
        // 64 by 48 is the size that busy_picture was asked for, so the picture came through at its
        // full extent.
        EXPECT_TRUE(webp && webp->width == 64 && webp->height == 48);
        EXPECT_FALSE(fs::exists(temp / source.name));
    }
}

// Qt reads many more formats than the five, and finds them by content whatever the name says.
TEST(PhotoToWebPOddSources, OtherFormatsUnderASupportedNameAreSkippedAndKept) {
    TempFolder temp;
    write_bytes(temp / "origen.png", written_by_qt("png"));
    // Makes the WebP file that the last source below reads, so it has to succeed first.
    ASSERT_TRUE(std::get<0>(convert_image_to_webp(temp / "origen.png", 80, true)));
    // The WBMP needs its explicit length, because its bytes begin with a zero that would end the
    // string: type 0, header 0, width 8, height 1 and one byte of pixels.
    const std::vector<Source> sources{
        {"a 5-byte WBMP", "wbmp.jpg", [] { return std::string("\0\0\x08\x01\xFF", 5); }},
        {"a PPM", "retrato.png", [] { return std::string("P6\n1 1\n255\n\x01\x02\x03"); }},
        {"an SVG", "dibujo.png",
         [] { return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)"); }},
        {"a text", "nota.png", [] { return std::string("hola\n"); }},
        {"a WebP", "foto.jpg", [&] { return read_bytes(temp / "origen.webp"); }},
    };
    std::vector<fs::path> paths;
    for (const Source& source : sources) {
        write_bytes(temp / "fuentes" / source.name, source.bytes());
        paths.push_back(temp / "fuentes" / source.name);
    }
    const PhotoToWebPResult result = convert_paths_to_webp(paths, 80, false, temp / "salida");
    EXPECT_TRUE(result.converted.empty());
    EXPECT_EQ(result.skipped, paths);
    for (const Source& source : sources) {
        // Building the bytes again gives the expected content; for the WebP they come from
        // origen.webp, which lies outside the folder of sources.
        EXPECT_EQ(read_bytes(temp / "fuentes" / source.name), source.bytes()) << source.label;
    }
    // With nothing converted, not even the output folder is left behind.
    EXPECT_FALSE(fs::exists(temp / "salida"));
}

}  // namespace
}  // namespace tarvelo::phototowebp
