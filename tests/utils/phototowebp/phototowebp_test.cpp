// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <webp/encode.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QImage>

#include "support/image_fixtures.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;
using test_support::colours_close;
using test_support::GifFrame;
using test_support::read_bytes;
using test_support::read_webp;
using test_support::Rgba;
using test_support::sorted_names;
using test_support::TempFolder;
using test_support::TiffPage;
using test_support::write_bytes;
using test_support::write_image;

using test_support::blue;
using test_support::green;
using test_support::red;
using test_support::white;

// --- The extension test and the output name -------------------------------------------------------------

struct NameCase {
    // A bare file name without folders: the test puts it under a folder of its own and under the
    // temporary folder.
    const char* name;
    bool supported;
    const char* output;  // the WebP file's name when supported
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase; without it a failing case would be printed as raw bytes.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << '"' << c.name << '"';
}

class ExtensionTest : public ::testing::TestWithParam<NameCase> {};

// Checks the extension rule first, on names alone and with no file on disk. A supported name is
// then really converted, and its output name is proved by reading a WebP file at the expected
// path. An unsupported name ends the test early, so its output field is not looked at.
TEST_P(ExtensionTest, LastSuffixDecidesAndGivesTheOutputName) {
    const NameCase& c = GetParam();
    EXPECT_EQ(is_supported_image(c.name), c.supported);
    // For the name "foto" this path is carpeta.png/foto: a rule that searched the whole path for
    // .png, instead of the last component, would accept it.
    EXPECT_EQ(is_supported_image(fs::path("carpeta.png") / c.name), c.supported);
    if (!c.supported) {
        return;
    }
    TempFolder temp;
    write_image(temp / c.name);
    const auto [ok, original, converted] = convert_image_to_webp(temp / c.name, 80, true);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(read_webp(temp / c.output)) << c.output;
}

// In std::filesystem a leading dot starts no extension, so ".png" has none and is refused, while
// "..png" has the stem "." and the extension ".png", which gives "..webp". In "a.b.png" the last
// suffix alone is replaced. "escaneo.tif" is in the refused group although "x.Tiff" is accepted:
// the short spelling is not a supported one.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionTest,
    ::testing::Values(NameCase{"Foto.JPG", true, "Foto.webp"}, NameCase{"a.b.png", true, "a.b.webp"},
                      NameCase{"FOTO.PNG", true, "FOTO.webp"}, NameCase{"x.jpeg", true, "x.webp"},
                      NameCase{"x.JpEg", true, "x.webp"}, NameCase{"x.bmp", true, "x.webp"},
                      NameCase{"x.gif", true, "x.webp"}, NameCase{"x.Tiff", true, "x.webp"},
                      NameCase{"..png", true, "..webp"}, NameCase{"con espacio .png", true, "con espacio .webp"},
                      NameCase{".png", false, ""}, NameCase{"foto.", false, ""}, NameCase{"escaneo.tif", false, ""},
                      NameCase{"foto.webp", false, ""}, NameCase{"foto", false, ""},
                      NameCase{"foto.png.bak", false, ""}, NameCase{"foto.jpgx", false, ""},
                      NameCase{"foto.pngg", false, ""}, NameCase{"png", false, ""}));

// Names up to the file system's limit of 255 bytes: the WebP file's name is one byte longer than a ".png"
// source's, and the temporary file beside it must not need more.
TEST(PhotoToWebPNames, NamesNearTheFileSystemsLimitConvert) {
    // Eighty characters of three bytes make a stem of 240 bytes, near a limit counted in bytes
    // although the name has few characters.
    std::u8string chinese;
    for (int i = 0; i < 80; ++i) {
        chinese += u8"\u732b";  // three bytes in UTF-8, one UTF-16 unit on Windows
    }
    // The stem of 250 bytes is the tightest case: with ".png" the source's name has 254 bytes, and
    // with ".webp" the output's has exactly 255. A temporary name made by adding even one byte to
    // the output's name would not fit.
    for (const std::u8string& stem : {std::u8string(240, u8'a'), chinese, std::u8string(250, u8'b')}) {
        SCOPED_TRACE(::testing::Message() << stem.size() << "-byte stem");
        TempFolder temp;
        const fs::path source = temp.path() / (stem + u8".png");
        write_image(source, 5);
        const PhotoToWebPResult result = convert_paths_to_webp({source}, 80, false);
        EXPECT_EQ(result.converted, std::vector<fs::path>{source});
        // The folder may hold the WebP file and nothing else: the source was dropped, and a
        // temporary file left behind would show up in this list.
        EXPECT_EQ(sorted_names(temp.path()), std::vector<fs::path>{stem + u8".webp"});
    }
}

// --- Pixels ------------------------------------------------------------------------------------------------

struct PixelCase {
    const char* label;
    // Stems differ from case to case because all the cases share one folder; a WebP file from an
    // earlier case can then not be taken for the output of a later one.
    const char* name;
    std::string bytes;
    bool alpha;  // the WebP file has an alpha channel, and its first pixel is fully transparent
};

// Makes a run of equal pixels from the bytes of one: repeat("\xC8\x28\x28\xFF", 3) gives the 12
// bytes of three opaque red RGBA pixels. The pattern is a C string, which ends at its first zero
// byte, so pixels that contain zeros are built as std::string with an explicit length.
std::string repeat(const char* bytes, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += bytes;  // no zero bytes in the patterns
    }
    return out;
}

// 2x2 pictures whose first pixel is the transparent one where the source has transparency.
std::vector<PixelCase> pixel_cases() {
    using test_support::gif_bytes;
    using test_support::png_bytes;
    const std::string palette("\x10\x20\x30\xC8\x28\x28", 6);  // index 0 and index 1 (the red drawn below)
    // The third number is PNG's colour type (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA)
    // and the fourth the bits per sample. The last string is the transparency data: one alpha byte
    // per palette index, or the transparent colour as two-byte samples, so the grey 0x50 is
    // written 00 50. In the 1-bit case each row is one byte, and 0xC0 sets its two leading bits,
    // hence two white pixels.
    return {
        {"rgba", "rgba.png", png_bytes(2, 2, 6, 8, std::string(4, '\0') + repeat("\xC8\x28\x28\xFF", 3)), true},
        {"grey with alpha", "grey-alpha.png", png_bytes(2, 2, 4, 8, std::string("\x50\0", 2) + repeat("\xC8\xFF", 3)),
         true},
        {"palette with a transparent colour", "palette.png",
         png_bytes(2, 2, 3, 8, std::string("\0\x01\x01\x01", 4), palette, std::string("\0", 1)), true},
        {"grey with a transparent colour", "grey-key.png",
         png_bytes(2, 2, 0, 8, std::string("\x50\xC8\xC8\xC8", 4), {}, std::string("\0\x50", 2)), true},
        {"rgb with a transparent colour", "rgb-key.png",
         png_bytes(2, 2, 2, 8,
                   std::string("\x10\x20\x30", 3) + std::string("\xC8\x28\x28", 3) + std::string("\xC8\x28\x28", 3) +
                       std::string("\xC8\x28\x28", 3),
                   {}, std::string("\0\x10\0\x20\0\x30", 6)),
         true},
        {"16-bit rgba", "rgba16.png",
         png_bytes(2, 2, 6, 16, std::string(8, '\0') + repeat("\xC8\xC8\x28\x28\x28\x28\xFF\xFF", 3)), true},
        {"gif with a transparent colour", "key.gif",
         gif_bytes(2, 2, {{16, 32, 48, 255}, {200, 40, 40, 255}}, {GifFrame{{0, 1, 1, 1}, 0}}), true},
        {"opaque rgb", "rgb.png", png_bytes(2, 2, 2, 8, std::string(12, '\xC8')), false},
        {"rgba, every pixel opaque", "rgba-opaque.png", png_bytes(2, 2, 6, 8, repeat("\xC8\x28\x28\xFF", 4)), false},
        {"opaque palette", "palette-opaque.png", png_bytes(2, 2, 3, 8, std::string(4, '\x01'), palette), false},
        {"opaque grey", "grey.png", png_bytes(2, 2, 0, 8, std::string(4, '\xC8')), false},
        {"1-bit grey", "bits.png", png_bytes(2, 2, 0, 1, std::string("\xC0\xC0", 2)), false},
        {"opaque gif", "opaque.gif", gif_bytes(2, 2, {{200, 40, 40, 255}}, {GifFrame{{0, 0, 0, 0}, {}}}), false},
    };
}

// Converts each picture with its source kept, then reads the WebP file back and compares its size,
// its alpha flag and two opposite corners with what the case expects.
TEST(PhotoToWebPPixels, TransparencyIsKeptWhereTheSourceHasItAndOpaqueStaysOpaque) {
    TempFolder temp;
    for (const PixelCase& c : pixel_cases()) {
        SCOPED_TRACE(c.label);
        write_bytes(temp / c.name, c.bytes);
        const auto [ok, original, converted] = convert_image_to_webp(temp / c.name, 90, true);
        ASSERT_TRUE(ok);
        const auto webp = read_webp(fs::path(temp / c.name).replace_extension(".webp"));
        ASSERT_TRUE(webp);
        EXPECT_EQ(webp->width, 2);
        EXPECT_EQ(webp->height, 2);
        // The case "rgba, every pixel opaque" expects no alpha channel although its source has
        // one, so the answer has to come from the pixels and not from the source's format.
        EXPECT_EQ(webp->has_alpha, c.alpha);
        EXPECT_EQ(webp->at(0, 0).a, c.alpha ? 0 : 255);
        // The last pixel is opaque in all the cases, which tells one transparent pixel from a
        // picture that became transparent as a whole.
        EXPECT_EQ(webp->at(1, 1).a, 255);
    }
}

TEST(PhotoToWebPPixels, OpaqueColoursSurviveFromEveryFormat) {
    TempFolder temp;
    for (const char* format : {"png", "jpg", "bmp", "tiff"}) {
        SCOPED_TRACE(format);
        // QImage::save picks the format from this suffix. The four sources share the stem foto, so
        // each conversion after the first also replaces an existing foto.webp.
        const fs::path source = temp / (std::string("foto.") + format);
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(30, 90, 200));
        ASSERT_TRUE(image.save(QString::fromStdU16String(source.u16string())));
        const auto [ok, original, converted] = convert_image_to_webp(source, 90, true);
        ASSERT_TRUE(ok);
        const auto webp = read_webp(temp / "foto.webp");
        ASSERT_TRUE(webp);
        EXPECT_FALSE(webp->has_alpha);
        // JPEG and WebP at quality 90 may both shift a colour a little, hence the margin of 12.
        // Red and blue in the wrong order would be off by 170 (30 against 200) and still fail.
        EXPECT_TRUE(colours_close(webp->at(8, 8), {30, 90, 200, 255}, 12));
    }
}

// The file is exactly what libwebp makes of the same pixels with the quality given, method 6 and every other
// setting at its default, with nothing else in it.
TEST(PhotoToWebPPixels, EncoderGetsTheQualityAndMethodSixAndNothingElse) {
    // Builds the same pixels twice, as a PNG for the converter and as a plain RGBA buffer for a
    // direct call of libwebp, and expects identical bytes from both ways. An added chunk, another
    // encoder setting or a single changed pixel would break the equality.
    TempFolder temp;
    struct Case {
        int width, height;  // odd sizes over several import bands; a large one for the decoder's own memory
        bool alpha;         // transparency in the lower rows only
        std::vector<int> qualities;
    };
    for (const Case& c : {Case{25, 151, false, {10, 80, 100}}, Case{25, 151, true, {10, 80, 100}},
                          Case{1025, 513, false, {80}}, Case{1025, 513, true, {80}}}) {
        // Filled in the same loop as the image, row by row from the top with four bytes per pixel;
        // the import below relies on that layout when it is given a stride of width * 4.
        std::vector<std::uint8_t> rgba;
        QImage image(c.width, c.height, c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Busy pixels in the small picture; smooth ones in the large, which method 6 encodes quickly.
                const bool large = c.width > 256;
                // With a height of 151 the bound is 302 / 3 = 100, so rows 0 to 100 are opaque and
                // transparency starts in row 101. A decision taken on the first rows alone would
                // miss it. In the small picture alpha runs from 0 at x = 0 up to 253 at x = 23; in
                // the large one from 96 to 96 + 1024 / 8 = 224.
                const int alpha = c.alpha && y > c.height * 2 / 3 ? (large ? 96 + x / 8 : (x * 11) % 256) : 255;
                // QColor accepts channels from 0 to 255 only. The products that could pass that
                // are reduced modulo 256, and the others stay below it: x * 10 reaches 240 at x =
                // 24, x / 5 reaches 204 at x = 1024, and y / 3 reaches 170 at y = 512.
                const QColor colour =
                    large ? QColor(x / 5, y / 3, 100, alpha) : QColor(x * 10, (y * 7) % 256, (x * y) % 256, alpha);
                image.setPixelColor(x, y, colour);
                for (const int channel : {colour.red(), colour.green(), colour.blue(), colour.alpha()}) {
                    rgba.push_back(static_cast<std::uint8_t>(channel));
                }
            }
        }
        // PNG loses nothing, so the converter decodes the very values held in rgba; a lossy source
        // would make a comparison byte by byte impossible.
        ASSERT_TRUE(image.save(QString::fromStdU16String((temp / "foto.png").u16string())));
        for (const int quality : c.qualities) {
            SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.alpha ? " with alpha" : " opaque")
                                              << ", quality " << quality);
            ASSERT_TRUE(std::get<0>(convert_image_to_webp(temp / "foto.png", quality, true)));

            // From here the expected file is made with libwebp alone. WebPConfigInit sets the
            // defaults, and quality and method are the two fields changed after it, so a default
            // that the converter altered would show as a difference.
            WebPConfig config;
            ASSERT_TRUE(WebPConfigInit(&config));
            config.quality = static_cast<float>(quality);
            config.method = 6;
            WebPPicture picture;
            ASSERT_TRUE(WebPPictureInit(&picture));
            // Width and height have to be set before the import, which allocates the picture's
            // planes from them.
            picture.width = image.width();
            picture.height = image.height();
            ASSERT_TRUE(WebPPictureImportRGBA(&picture, rgba.data(), image.width() * 4));
            WebPMemoryWriter memory;
            WebPMemoryWriterInit(&memory);
            // The encoder hands its output to this callback in pieces, and WebPMemoryWrite appends
            // them to the writer that custom_ptr points to.
            picture.writer = WebPMemoryWrite;
            picture.custom_ptr = &memory;
            ASSERT_TRUE(WebPEncode(&config, &picture));
            // The bytes are copied out here because the next call frees the writer's memory.
            const std::string expected(reinterpret_cast<const char*>(memory.mem), memory.size);
            WebPMemoryWriterClear(&memory);
            WebPPictureFree(&picture);
            // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, which would print both
            // binary files on a failure.
            EXPECT_TRUE(read_bytes(temp / "foto.webp") == expected);
        }
    }
}

// An animated GIF becomes an animated WebP file (phototowebp_whole_picture_test.cpp); a TIFF's pages do not
// fit in one WebP file, which takes the first.
TEST(PhotoToWebPPixels, OnlyTheFirstPageOfATiffIsConverted) {
    TempFolder temp;
    // Pages of different sizes, so that the size alone tells which one was taken.
    write_bytes(temp / "paginas.tiff", test_support::tiff_bytes({TiffPage{6, 4, std::vector<Rgba>(24, red)},
                                                                 TiffPage{3, 5, std::vector<Rgba>(15, blue)},
                                                                 TiffPage{2, 2, std::vector<Rgba>(4, green)}}));
    const auto [ok, original, converted] = convert_image_to_webp(temp / "paginas.tiff", 90, true);
    ASSERT_TRUE(ok);
    const auto webp = read_webp(temp / "paginas.webp");
    ASSERT_TRUE(webp);
    // The pages must not turn into animation frames either, which is what the frames of a GIF
    // become.
    EXPECT_FALSE(webp->has_animation);
    EXPECT_EQ(webp->width, 6);
    EXPECT_EQ(webp->height, 4);
    // Red belongs to the first page alone, so checking every pixel also rules out a first page
    // with parts of another drawn over it.
    for (const Rgba& pixel : webp->pixels) {
        EXPECT_TRUE(colours_close(pixel, red));
    }
}

// --- Orientation -------------------------------------------------------------------------------------------

// A 32x16 picture in four quadrants: red, green above; blue, white below. For each EXIF orientation, the
// quadrant colours in the upright picture as [row][column], and whether width and height swap.
struct OrientationCase {
    // The value written into the source's tag, from 1 to 8; it also names the case in the trace of
    // a failure.
    int orientation;
    Rgba upright[2][2];
    bool swapped;
};

// Gives the pixels row by row, the order that the fixture builders take. For 32x16 the right half
// starts at x = 16 and the lower half at y = 8; with an odd size the middle column or row would go
// to the right or lower part.
std::vector<Rgba> quadrants(int width, int height) {
    std::vector<Rgba> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool lower = y >= height / 2;
            pixels.push_back(lower ? (right ? white : blue) : (right ? green : red));
        }
    }
    return pixels;
}

// Shared by the JPEG and TIFF tests. It first checks the size, which shows whether a quarter turn
// was applied, and then one pixel in each quadrant. ASSERT_TRUE returns from this helper alone, so
// after an unreadable file the calling loop still goes on to the next orientation.
void expect_upright(const fs::path& webp_path, const OrientationCase& c) {
    const auto webp = read_webp(webp_path);
    ASSERT_TRUE(webp);
    EXPECT_EQ(webp->width, c.swapped ? 16 : 32);
    EXPECT_EQ(webp->height, c.swapped ? 32 : 16);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            SCOPED_TRACE(::testing::Message() << "row " << row << ", column " << column);
            // Samples the centre of a quadrant: in a picture 32 wide the two columns are 8 + 0 = 8
            // and 8 + 16 = 24. The centres lie away from the edges between quadrants, where lossy
            // coding mixes the colours.
            const int x = webp->width / 4 + column * webp->width / 2;
            const int y = webp->height / 4 + row * webp->height / 2;
            EXPECT_TRUE(colours_close(webp->at(x, y), c.upright[row][column], 40));
        }
    }
}

// Values 5 to 8 swap the sides. Orientation 6, for example, asks for a quarter turn clockwise: the
// stored left column, red above blue, becomes the top row read as blue, red, and the right column
// becomes the bottom row, white, green. The eight arrangements all differ, so a wrong turn or a
// missed mirroring cannot pass for the right one.
const OrientationCase orientation_cases[] = {
    {1, {{red, green}, {blue, white}}, false}, {2, {{green, red}, {white, blue}}, false},
    {3, {{white, blue}, {green, red}}, false}, {4, {{blue, white}, {red, green}}, false},
    {5, {{red, blue}, {green, white}}, true},  {6, {{blue, red}, {white, green}}, true},
    {7, {{white, green}, {blue, red}}, true},  {8, {{green, white}, {red, blue}}, true},
};

TEST(PhotoToWebPOrientation, ExifOrientationOfAJpegIsAppliedToThePixels) {
    TempFolder temp;
    for (const OrientationCase& c : orientation_cases) {
        SCOPED_TRACE(c.orientation);
        // The same name is used in each round, so the previous movil.webp has to be replaced; as
        // its quadrants are arranged otherwise, a stale file would fail the check.
        write_bytes(temp / "movil.jpg", test_support::jpeg_with_orientation(32, 16, quadrants(32, 16), c.orientation));
        const auto [ok, original, converted] = convert_image_to_webp(temp / "movil.jpg", 90, true);
        ASSERT_TRUE(ok);
        expect_upright(temp / "movil.webp", c);
    }
}

TEST(PhotoToWebPOrientation, TiffOrientationTagIsAppliedToThePixels) {
    TempFolder temp;
    // The array starts at orientation 1, so these indexes take orientations 1, 6 and 8: upright,
    // and a quarter turn each way.
    for (const OrientationCase& c : {orientation_cases[0], orientation_cases[5], orientation_cases[7]}) {
        SCOPED_TRACE(c.orientation);
        write_bytes(temp / "escaneo.tiff",
                    test_support::tiff_bytes({TiffPage{32, 16, quadrants(32, 16), c.orientation}}));
        const auto [ok, original, converted] = convert_image_to_webp(temp / "escaneo.tiff", 90, true);
        ASSERT_TRUE(ok);
        expect_upright(temp / "escaneo.webp", c);
    }
}

// --- Sources that are skipped --------------------------------------------------------------------------

TEST(PhotoToWebPFailures, BrokenAndOversizedSourcesAreSkippedAndLeaveNothingBehind) {
    // Gives one run nothing but sources that must fail, each damaged or oversized in its own way,
    // together with a path that does not exist and a folder with a picture's name. All of them
    // have to be listed as skipped, in the order given, with no byte counted, no output folder
    // made and no source deleted.
    TempFolder temp;
    const fs::path sources = temp / "fuentes";
    // The whole pictures are written just to obtain their bytes, which the cases below cut short.
    // They are removed again because the count at the end expects the folder to hold the failing
    // entries alone.
    write_image(sources / "entera.png", 40, 30);
    const std::string whole_png = read_bytes(sources / "entera.png");
    write_image(sources / "entera.jpg", 40, 30, "jpg");
    const std::string whole_jpeg = read_bytes(sources / "entera.jpg");
    fs::remove(sources / "entera.png");
    fs::remove(sources / "entera.jpg");

    // A 24-bit BMP 22 pixels wide has rows of 66 bytes padded to 68: cut by the last row's padding, Qt leaves
    // that row unfilled. An 8-bit BMP whose pixels' offset points into its colour table: Qt reads the table
    // whole and then the pixels after it, so the file lacks the table's length at its end.
    const std::string bmp24 =
        test_support::encoded_picture(22, 7, std::vector<Rgba>(22 * 7, {40, 90, 160, 255}), "bmp");
    // Writes a number with its lowest byte first, as BMP headers store it: little(54, 4) gives 36
    // 00 00 00 in hexadecimal.
    const auto little = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        }
        return out;
    };
    // The header describes a 4x2 picture of 8 bits per pixel: a file of 54 + 1024 + 8 = 1086 bytes
    // with its pixels at offset 54, where the colour table of 256 * 4 bytes starts. After the 54
    // header bytes come 1031 more, so the file has 1085 bytes, one less than it declares.
    const std::string bmp8 = "BM" + little(54 + 1024 + 8, 4) + little(0, 4) + little(54, 4) + little(40, 4) +
                             little(4, 4) + little(2, 4) + little(1, 2) + little(8, 2) + little(0, 4) + little(8, 4) +
                             std::string(16, '\0') + std::string(1024 + 8 - 1, '\x01');
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first 33 bytes of a PNG are its signature (8) and its IHDR chunk (25): a valid header
    // with no pixel after it. 16384 is one more than the 16383 that WebP allows for a side. At one
    // bit per pixel the wide picture needs 16384 / 8 = 2048 bytes and the tall one a byte for each
    // row, 16384 in all, so those two are complete and fail by their size alone.
    const std::vector<Case> cases{
        {"texto.png", "esto no es una imagen"},
        {"sin-relleno.bmp", bmp24.substr(0, bmp24.size() - 2)},
        {"tabla.bmp", bmp8},
        {"vacia.jpg", ""},
        {"cortada.png", whole_png.substr(0, whole_png.size() / 2)},
        {"cortada.jpg", whole_jpeg.substr(0, 200)},
        {"cabecera.png", whole_png.substr(0, 33)},
        {"enorme.png", test_support::png_without_pixels(20000, 20000)},
        {"enorme-ancha.png", test_support::png_without_pixels(100000, 1)},
        {"ancha.png", test_support::png_bytes(16384, 1, 0, 1, std::string(2048, '\0'))},
        {"alta.png", test_support::png_bytes(1, 16384, 0, 1, std::string(16384, '\0'))},
        {"disfrazada.gif", whole_png.substr(0, 60)},
    };
    std::vector<fs::path> paths;
    for (const Case& c : cases) {
        write_bytes(sources / c.name, c.bytes);
        paths.push_back(sources / c.name);
    }
    // Never written, so the run meets a path whose file is gone.
    paths.push_back(sources / "desaparecida.png");
    fs::create_directory(sources / "viaje.jpg");
    paths.push_back(sources / "viaje.jpg");

    // Neither salida nor webp exists yet; the check on the parent below shows that not even the
    // first level was made.
    const fs::path output = temp / "salida" / "webp";
    const PhotoToWebPResult result = convert_paths_to_webp(paths, 80, false, output);
    EXPECT_TRUE(result.converted.empty());
    EXPECT_EQ(result.skipped, paths);
    EXPECT_EQ(result.total_original_size, 0U);
    EXPECT_EQ(result.total_new_size, 0U);
    EXPECT_FALSE(fs::exists(temp / "salida")) << "no source decoded, so no folder is made";
    for (const Case& c : cases) {
        EXPECT_TRUE(fs::exists(sources / c.name)) << c.name << " was deleted although it failed";
    }
    // One more than the cases for the folder viaje.jpg; the missing file adds nothing. Any other
    // entry would be a WebP or temporary file left beside the sources.
    EXPECT_EQ(sorted_names(sources).size(), cases.size() + 1);
}

// Qt reports through its message handler when it refuses to allocate a picture's memory; a picture refused on
// its header alone never gets that far.
std::vector<std::string> decoder_messages;

// qInstallMessageHandler takes a plain function pointer, so the handler cannot capture anything
// and has to collect its messages in a variable at namespace scope.
void keep_message(QtMsgType, const QMessageLogContext&, const QString& message) {
    decoder_messages.push_back(message.toStdString());
}

// Installs a handler that records what Qt reports during the run, and expects the three sources to
// be skipped in silence. A message would mean that a decoder had already started on a picture that
// its header rules out.
TEST(PhotoToWebPFailures, OversizedHeaderIsRefusedBeforeAnyPixelIsRead) {
    TempFolder temp;
    const std::vector<fs::path> paths{temp / "enorme.png", temp / "justo.png", temp / "ancha.png"};
    write_bytes(paths[0], test_support::png_without_pixels(20000, 20000));
    write_bytes(paths[1], test_support::png_without_pixels(16384, 16384));  // exactly Qt's allocation limit
    // This one has all its pixels and is small in memory; the width, one above WebP's limit, is
    // the only thing against it.
    write_bytes(paths[2], test_support::png_bytes(16384, 1, 0, 1, std::string(2048, '\0')));
    decoder_messages.clear();
    const QtMessageHandler earlier = qInstallMessageHandler(keep_message);
    const PhotoToWebPResult result = convert_paths_to_webp(paths, 80, false);
    // Put back before the expectations, so that later tests do not write into decoder_messages.
    qInstallMessageHandler(earlier);
    EXPECT_EQ(result.skipped, paths);
    // The text after << is evaluated only when the expectation fails, and then the vector has at
    // least one message, so front() is not called on an empty one.
    EXPECT_TRUE(decoder_messages.empty()) << decoder_messages.front();
}

// The counterpart of the refused width of 16384: 16383 is the largest side that WebP can store and
// must still pass. Its pixels take 16383 bits, which round up to the same 2048 bytes, with the
// last bit unused.
TEST(PhotoToWebPFailures, LargestSizesWebPHoldsAreConverted) {
    TempFolder temp;
    write_bytes(temp / "ancha.png", test_support::png_bytes(16383, 1, 0, 1, std::string(2048, '\0')));
    const auto [ok, original, converted] = convert_image_to_webp(temp / "ancha.png", 80, true);
    EXPECT_TRUE(ok);
    const auto webp = read_webp(temp / "ancha.webp");
    ASSERT_TRUE(webp);
    EXPECT_EQ(webp->width, 16383);
}

TEST(PhotoToWebPFailures, QualityOutsideTheEncodersRangeIsSkippedAndReplacesNothing) {
    TempFolder temp;
    write_image(temp / "foto.png");
    struct Case {
        int quality;
        bool converted;
    };
    // Tests both sides of each bound: -1 and 101 are just outside, 0 and 100 are the ends that
    // still count as valid.
    for (const Case& c : {Case{-1, false}, Case{101, false}, Case{1000, false}, Case{0, true}, Case{100, true}}) {
        SCOPED_TRACE(c.quality);
        // Set anew in each round, so that a refused quality can be told by the old text still
        // being there and an accepted one by a WebP file in its place.
        write_bytes(temp / "foto.webp", "anterior");
        const PhotoToWebPResult result = convert_paths_to_webp({temp / "foto.png"}, c.quality, false);
        EXPECT_EQ(result.converted.size(), c.converted ? 1U : 0U);
        EXPECT_EQ(result.skipped.size(), c.converted ? 0U : 1U);
        if (c.converted) {
            EXPECT_TRUE(read_webp(temp / "foto.webp"));
            EXPECT_FALSE(fs::exists(temp / "foto.png"));
            // The successful run dropped the source; it is made again for the next round and for
            // the list of names checked below.
            write_image(temp / "foto.png");
        } else {
            EXPECT_EQ(read_bytes(temp / "foto.webp"), "anterior");
            EXPECT_TRUE(fs::exists(temp / "foto.png"));
        }
        EXPECT_EQ(sorted_names(temp.path()), (std::vector<fs::path>{"foto.png", "foto.webp"}));
    }
}

TEST(PhotoToWebPFailures, UnsupportedPathsAreSkippedWithoutBeingOpened) {
    TempFolder temp;
    write_image(temp / "foto.png");
    // The copies hold a whole PNG, so the contents cannot be the reason why they are skipped; just
    // their names are left. The last path of the list has no file at all and must be handled the
    // same way.
    fs::copy_file(temp / "foto.png", temp / "escaneo.tif");
    fs::copy_file(temp / "foto.png", temp / "foto.webp");
    fs::copy_file(temp / "foto.png", temp / ".png");
    const std::vector<fs::path> paths{temp / "escaneo.tif", temp / "foto.webp", temp / ".png", temp / "ausente.txt"};
    const PhotoToWebPResult result = convert_paths_to_webp(paths, 80, false, temp / "salida");
    EXPECT_TRUE(result.converted.empty());
    EXPECT_EQ(result.skipped, paths);
    EXPECT_EQ(result.total_original_size, 0U);
    EXPECT_EQ(result.total_new_size, 0U);
    EXPECT_FALSE(fs::exists(temp / "salida"));
    EXPECT_EQ(read_bytes(temp / "foto.webp"), read_bytes(temp / "foto.png"));
}

TEST(PhotoToWebPFailures, ASourceThatIsItsOwnOutputIsNeverReplacedNorDeleted) {
    TempFolder temp;
    write_image(temp / "foto.png");
    convert_image_to_webp(temp / "foto.png", 80, true);
    const std::string before = read_bytes(temp / "foto.webp");
    // The output name of foto.webp would be foto.webp itself: writing it and then dropping the
    // original would lose the picture. The .webp extension is not a supported source, so the call
    // returns false with both sizes at 0.
    EXPECT_EQ(convert_image_to_webp(temp / "foto.webp", 80, false), std::make_tuple(false, 0U, 0U));
    EXPECT_EQ(read_bytes(temp / "foto.webp"), before);
}

// --- Results, output folder, replacing and deleting ----------------------------------------------------

TEST(PhotoToWebPRun, ResultListsEveryPathOnceInOrderWithTheSums) {
    // Mixes sources that convert with sources that do not, in alternating order, and checks that
    // each list keeps the order of the input and that the sums cover the converted files alone.
    TempFolder temp;
    write_image(temp / "a.png", 8);
    write_bytes(temp / "rota.png", "nada");
    write_image(temp / "sub" / "b.jpg", 12, 8, "jpg");
    write_bytes(temp / "nota.txt", "hola");
    const std::vector<fs::path> paths{temp / "a.png", temp / "rota.png", temp / "nota.txt", temp / "sub" / "b.jpg"};
    const std::uintmax_t sources = fs::file_size(temp / "a.png") + fs::file_size(temp / "sub" / "b.jpg");

    const PhotoToWebPResult result = convert_paths_to_webp(paths, 80, true);
    EXPECT_EQ(result.converted, (std::vector<fs::path>{temp / "a.png", temp / "sub" / "b.jpg"}));
    EXPECT_EQ(result.skipped, (std::vector<fs::path>{temp / "rota.png", temp / "nota.txt"}));
    EXPECT_EQ(result.total_original_size, sources);
    EXPECT_EQ(result.total_new_size, fs::file_size(temp / "a.webp") + fs::file_size(temp / "sub" / "b.webp"));
    EXPECT_TRUE(fs::exists(temp / "a.png"));
    EXPECT_TRUE(fs::exists(temp / "sub" / "b.jpg"));

    // The single conversion returns success, the source's size and the WebP file's size; a failure
    // gives zeros, so a caller may add the numbers up without looking at the flag.
    EXPECT_EQ(convert_image_to_webp(temp / "a.png", 80, true),
              std::make_tuple(true, fs::file_size(temp / "a.png"), fs::file_size(temp / "a.webp")));
    EXPECT_EQ(convert_image_to_webp(temp / "rota.png", 80, true), std::make_tuple(false, 0U, 0U));
}

TEST(PhotoToWebPRun, OutputFolderIsMadeByTheFirstSourceThatDecodesAndHoldsEveryOutputFlat) {
    TempFolder temp;
    write_bytes(temp / "rota.png", "nada");
    write_image(temp / "uno" / "a.png");
    write_image(temp / "dos" / "tres" / "b.gif", 8, 8, "png");  // content decides, not the name
    const fs::path output = temp / "nueva" / "mas" / "salida";

    // A source that cannot be decoded must not leave an empty folder behind, not even the
    // outermost of the three missing levels.
    const auto first = convert_image_to_webp(temp / "rota.png", 80, true, output);
    EXPECT_FALSE(std::get<0>(first));
    EXPECT_FALSE(fs::exists(temp / "nueva"));

    const PhotoToWebPResult result =
        convert_paths_to_webp({temp / "uno" / "a.png", temp / "dos" / "tres" / "b.gif"}, 80, true, output);
    EXPECT_EQ(result.converted.size(), 2U);
    // The sources come from uno and dos/tres, but the output folder holds bare names without those
    // subfolders. That is why equal names from different folders can meet in one file.
    EXPECT_EQ(sorted_names(output), (std::vector<fs::path>{"a.webp", "b.webp"}));
    EXPECT_FALSE(fs::exists(temp / "uno" / "a.webp"));

    // An existing folder is fine; a file standing where the folder should be is not.
    EXPECT_TRUE(std::get<0>(convert_image_to_webp(temp / "uno" / "a.png", 80, true, output)));
    write_bytes(temp / "ocupado", "x");
    // Run with originals dropped on purpose: when the folder cannot be made, the source has to
    // survive, which the next line checks.
    EXPECT_FALSE(std::get<0>(convert_image_to_webp(temp / "uno" / "a.png", 80, false, temp / "ocupado")));
    EXPECT_TRUE(fs::exists(temp / "uno" / "a.png"));
}

TEST(PhotoToWebPRun, ExistingOutputIsReplacedWholeAndNoTemporaryFileStays) {
    if (!test_support::can_make_symlinks()) {
        GTEST_SKIP() << test_support::cannot_make_symlinks;
    }
    TempFolder temp;
    write_image(temp / "foto.png", 10, 6);
    // Far longer than the WebP file of a 10x6 picture, so writing over its start alone would leave
    // old bytes at the end.
    write_bytes(temp / "foto.webp", std::string(100000, 'x'));
    // The target is relative to the link's own folder, so it means the otro.webp written just
    // below. Opening enlace.webp for writing would follow the link and destroy that file.
    fs::create_symlink("otro.webp", temp / "enlace.webp");
    write_image(temp / "enlace.png", 4, 4);
    write_bytes(temp / "otro.webp", "intacto");

    const PhotoToWebPResult result = convert_paths_to_webp({temp / "foto.png", temp / "enlace.png"}, 80, true);
    EXPECT_EQ(result.converted.size(), 2U);
    const auto webp = read_webp(temp / "foto.webp");
    ASSERT_TRUE(webp);
    EXPECT_EQ(webp->width, 10);
    EXPECT_EQ(result.total_new_size, fs::file_size(temp / "foto.webp") + fs::file_size(temp / "enlace.webp"));
    // A link standing at the output path is replaced by the file, and what it led to stays as it was.
    EXPECT_FALSE(fs::is_symlink(temp / "enlace.webp"));
    EXPECT_EQ(read_bytes(temp / "otro.webp"), "intacto");
    EXPECT_EQ(sorted_names(temp.path()),
              (std::vector<fs::path>{"enlace.png", "enlace.webp", "foto.png", "foto.webp", "otro.webp"}));
}

TEST(PhotoToWebPRun, DroppingOriginalsDeletesOnlyConvertedSources) {
    if (!test_support::can_make_symlinks()) {
        GTEST_SKIP() << test_support::cannot_make_symlinks;
    }
    TempFolder temp;
    write_image(temp / "a.png");
    write_image(temp / "b.jpg", 8, 8, "jpg");
    write_bytes(temp / "rota.gif", "GIF89a roto");
    write_bytes(temp / "nota.txt", "hola");
    // The list below names the link before its target, so the link is skipped while b.jpg still
    // exists, not because its target has already gone.
    fs::create_symlink("b.jpg", temp / "enlace.jpg");

    const PhotoToWebPResult result = convert_paths_to_webp(
        {temp / "a.png", temp / "rota.gif", temp / "nota.txt", temp / "enlace.jpg", temp / "b.jpg"}, 80, false);
    EXPECT_EQ(result.converted, (std::vector<fs::path>{temp / "a.png", temp / "b.jpg"}));
    // A link is never read through: it stays as it is, and its target was converted in its own turn.
    EXPECT_EQ(sorted_names(temp.path()),
              (std::vector<fs::path>{"a.webp", "b.webp", "enlace.jpg", "nota.txt", "rota.gif"}));
}

TEST(PhotoToWebPRun, ALinkAsSourceIsSkippedAndKeptWithItsTarget) {
    if (!test_support::can_make_symlinks()) {
        GTEST_SKIP() << test_support::cannot_make_symlinks;
    }
    TempFolder temp;
    write_image(temp / "a.png");
    fs::create_symlink(temp / "a.png", temp / "enlace.png");
    // Following the link would have produced enlace.webp, and dropping the original would then
    // have removed the link or a.png; the checks below rule out all three.
    EXPECT_EQ(convert_image_to_webp(temp / "enlace.png", 80, false), std::make_tuple(false, 0U, 0U));
    EXPECT_TRUE(fs::is_symlink(temp / "enlace.png"));
    EXPECT_TRUE(fs::exists(temp / "a.png"));
    EXPECT_FALSE(fs::exists(temp / "enlace.webp"));
}

// Two sources that map to one output file: the later WebP file stays. With the originals kept both count
// and both sizes add up; with them dropped, neither goes, since the WebP file holds one of the two pictures.
TEST(PhotoToWebPRun, SourcesSharingAnOutputFileLoseNoImage) {
    // Runs the same sources in both modes, each time in a fresh folder, first with the outputs
    // beside the sources and then in one output folder.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keeping originals" : "deleting originals");
        TempFolder temp;
        write_image(temp / "foto.jpg", 10, 4, "jpg");
        write_image(temp / "foto.png", 6, 4);
        write_image(temp / "uno" / "IMG_0001.jpg", 5, 5, "jpg");
        write_image(temp / "dos" / "IMG_0001.jpg", 7, 5, "jpg");
        write_image(temp / "tres" / "IMG_0001.png", 9, 5);
        write_image(temp / "suelta.png", 3, 3);
        // Works out the expected total without the run under test: it converts the sources one at
        // a time with originals kept and adds the size straight after each, since the next source
        // of the same name replaces the file. It has to be called before a run that drops
        // originals, and it leaves WebP files that the run then replaces.
        const auto webp_sizes = [&](const std::vector<fs::path>& paths, const std::optional<fs::path>& output) {
            std::uintmax_t total = 0;
            for (const fs::path& path : paths) {
                convert_image_to_webp(path, 80, true, output);
                total += fs::file_size((output ? *output : path.parent_path()) / path.stem().concat(".webp"));
            }
            return total;
        };

        const std::vector<fs::path> beside{temp / "foto.jpg", temp / "foto.png"};
        const std::uintmax_t beside_total = webp_sizes(beside, std::nullopt);
        const PhotoToWebPResult same_folder = convert_paths_to_webp(beside, 80, keep);
        EXPECT_EQ(same_folder.converted, keep ? beside : std::vector<fs::path>{});
        EXPECT_EQ(same_folder.skipped, keep ? std::vector<fs::path>{} : beside);
        // Skipped sources count for nothing in the total, although foto.webp was written and
        // stays.
        EXPECT_EQ(same_folder.total_new_size, keep ? beside_total : 0U);
        // foto.png comes last and is 6 wide, against 10 for foto.jpg, so the width tells whose
        // picture the shared file holds. value_or keeps an unreadable file from being dereferenced
        // and turns it into an ordinary failed comparison.
        EXPECT_EQ(read_webp(temp / "foto.webp").value_or(test_support::WebPContents{}).width, 6);
        EXPECT_TRUE(fs::exists(temp / "foto.jpg"));
        EXPECT_TRUE(fs::exists(temp / "foto.png"));

        const fs::path output = temp / "salida";
        const std::vector<fs::path> flat{temp / "uno" / "IMG_0001.jpg", temp / "suelta.png",
                                         temp / "dos" / "IMG_0001.jpg", temp / "tres" / "IMG_0001.png"};
        const std::uintmax_t flat_total = webp_sizes(flat, output);
        const PhotoToWebPResult into_folder = convert_paths_to_webp(flat, 80, keep, output);
        // The three IMG_0001 files, two JPEGs and a PNG, all lead to IMG_0001.webp, so with
        // originals dropped they stay and are skipped. suelta.png stands between them in the list
        // and shares its name with nobody, so it converts and goes as usual.
        EXPECT_EQ(into_folder.converted, keep ? flat : std::vector<fs::path>{temp / "suelta.png"});
        EXPECT_EQ(into_folder.skipped.size(), keep ? 0U : 3U);
        EXPECT_EQ(into_folder.total_new_size, keep ? flat_total : fs::file_size(output / "suelta.webp"));
        EXPECT_EQ(read_webp(output / "IMG_0001.webp").value_or(test_support::WebPContents{}).width, 9);
        EXPECT_TRUE(fs::exists(temp / "uno" / "IMG_0001.jpg"));
        EXPECT_TRUE(fs::exists(temp / "dos" / "IMG_0001.jpg"));
        EXPECT_TRUE(fs::exists(temp / "tres" / "IMG_0001.png"));
        EXPECT_EQ(fs::exists(temp / "suelta.png"), keep);
        EXPECT_EQ(sorted_names(output), (std::vector<fs::path>{"IMG_0001.webp", "suelta.webp"}));
    }
}

// A source that fails shares its WebP file's name all the same: once it converts, in a later run, it would
// replace the file that holds the other one's picture.
TEST(PhotoToWebPRun, ASourceThatFailsKeepsTheOneWhoseWebPNameItShares) {
    TempFolder temp;
    // Cannot be decoded now, yet its output would be foto.webp, the same as foto.png's. The claim
    // on the name counts before the conversion succeeds, so foto.png stays; sola.png shows that
    // the run still drops sources without a rival.
    write_bytes(temp / "foto.jpg", "not yet a picture");
    write_image(temp / "foto.png", 6, 4);
    write_image(temp / "sola.png", 5, 5);
    const PhotoToWebPResult result =
        convert_paths_to_webp({temp / "foto.jpg", temp / "foto.png", temp / "sola.png"}, 80, false);
    EXPECT_EQ(result.converted, std::vector<fs::path>{temp / "sola.png"});
    EXPECT_TRUE(fs::exists(temp / "foto.png"));
    EXPECT_FALSE(fs::exists(temp / "sola.png"));
}

// Runs after a run that dropped its originals never replace a WebP file that holds the only copy of a picture.
TEST(PhotoToWebPRun, ASecondRunOverSourcesThatSharedAnOutputFileLosesNoImage) {
    TempFolder temp;
    write_image(temp / "foto.jpg", 10, 4, "jpg");
    write_image(temp / "foto.png", 6, 4);
    // The second round starts with foto.webp already in place, written by the first, and has to
    // come to the same result: nothing converted and both sources still there.
    for (int run = 0; run < 2; ++run) {
        const PhotoToWebPResult result = convert_paths_to_webp({temp / "foto.jpg", temp / "foto.png"}, 80, false);
        EXPECT_TRUE(result.converted.empty());
        EXPECT_TRUE(fs::exists(temp / "foto.jpg"));
        EXPECT_TRUE(fs::exists(temp / "foto.png"));
    }
}

// Where case tells names apart, a source whose WebP file only differs in case from a shared one still goes,
// however large the file that replaced the shared one is.
TEST(PhotoToWebPRun, OnlyTheSourcesThatWroteTheSameFileStay) {
    TempFolder temp;
    // Probes the file system itself instead of the platform: if a file written as case is found as
    // CASE, the two output names below would be one file and the test would not apply.
    write_bytes(temp / "case", "");
    if (fs::exists(temp / "CASE")) {
        GTEST_SKIP() << "the temporary folder ignores case";
    }
    write_image(temp / "uno" / "img_0001.png", 2, 2);
    write_image(temp / "dos" / "IMG_0001.png", 5, 5);
    // The first and third sources share img_0001.webp, and the third replaces the first's file
    // with one of a 60x60 picture. Telling the sources apart by the size of what was written,
    // instead of by the output's name, could get this wrong.
    write_image(temp / "tres" / "img_0001.png", 60, 60);
    const std::vector<fs::path> paths{temp / "uno" / "img_0001.png", temp / "dos" / "IMG_0001.png",
                                      temp / "tres" / "img_0001.png"};
    const PhotoToWebPResult result = convert_paths_to_webp(paths, 80, false, temp / "salida");
    // IMG_0001.webp has one source, so that source goes; the two behind img_0001.webp stay.
    EXPECT_EQ(result.converted, std::vector<fs::path>{temp / "dos" / "IMG_0001.png"});
    EXPECT_TRUE(fs::exists(paths[0]));
    EXPECT_FALSE(fs::exists(paths[1]));
    EXPECT_TRUE(fs::exists(paths[2]));
}

TEST(PhotoToWebPRun, TwoSpellingsOfOneFolderMeetTheSameOutputFile) {
    if (!test_support::can_make_symlinks()) {
        GTEST_SKIP() << test_support::cannot_make_symlinks;
    }
    TempFolder temp;
    write_image(temp / "sub" / "foto.jpg", 10, 4, "jpg");
    write_image(temp / "sub" / "foto.png", 6, 4);
    // Now sub/foto.webp and atajo/foto.webp are two paths to one file. Comparing the paths as text
    // would find no clash and let both sources be dropped, with one picture lost.
    fs::create_directory_symlink("sub", temp / "atajo");
    const PhotoToWebPResult result =
        convert_paths_to_webp({temp / "sub" / "foto.jpg", temp / "atajo" / "foto.png"}, 80, false);
    EXPECT_TRUE(result.converted.empty());
    EXPECT_TRUE(fs::exists(temp / "sub" / "foto.jpg"));
    EXPECT_TRUE(fs::exists(temp / "sub" / "foto.png"));
}

// Root may write and delete anything, so these cases run as an unprivileged user in a child process.
class PhotoToWebPPermissionTest : public ::testing::Test {
protected:
    // Made anew for each test, since GoogleTest builds a fresh fixture object every time.
    TempFolder temp;
    void SetUp() override {
        // Skipping inside SetUp also keeps the test's body from running.
        if (!test_support::can_switch_user()) {
            GTEST_SKIP() << "needs root to build files that only another user may change";
        }
        // The child process runs as another user and has to be able to pass through this folder to
        // reach the files below it.
        fs::permissions(temp.path(), fs::perms::all, fs::perm_options::replace);
    }
};

// On POSIX systems removing a file needs write permission on its folder, not on the file. The
// source is readable but its folder is closed to the child, while the output folder belongs to the
// child: the conversion works and the removal alone fails.
TEST_F(PhotoToWebPPermissionTest, SourceThatCannotBeDeletedIsSkippedAndItsWebPStays) {
    const fs::path locked = temp / "bloqueada";
    write_image(locked / "foto.png");
    const fs::path output = temp / "salida";
    fs::create_directory(output);
    test_support::give_to_unprivileged(output);
    fs::permissions(locked, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);

    // The child reports through its return value, 0 when all holds and 1 otherwise, and the
    // expectations are made here in the parent.
    const int outcome = test_support::run_unprivileged([&] {
        const PhotoToWebPResult result = convert_paths_to_webp({locked / "foto.png"}, 80, false, output);
        // The WebP file was written and remains, yet its source counts as skipped, so the total
        // must stay at 0.
        return result.skipped.size() == 1 && result.converted.empty() && result.total_new_size == 0 ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(fs::exists(locked / "foto.png"));
    EXPECT_TRUE(read_webp(output / "foto.webp"));
}

TEST_F(PhotoToWebPPermissionTest, OutputThatCannotBeWrittenKeepsTheSourceAndLeavesNoFile) {
    const fs::path sources = temp / "fuentes";
    write_image(sources / "foto.png");
    // The child owns the source and its folder and could delete the file, so when the source
    // survives it is because the converter left it, not because permissions protected it.
    test_support::give_to_unprivileged(sources);
    test_support::give_to_unprivileged(sources / "foto.png");
    const fs::path output = temp / "cerrada";
    fs::create_directory(output);
    write_bytes(output / "foto.webp", "anterior");
    fs::permissions(output, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    // A folder still to be made inside the closed one, so this run fails at creating the folder,
    // where the other fails at writing the file.
    const fs::path unreachable = output / "nueva";

    const int outcome = test_support::run_unprivileged([&] {
        const PhotoToWebPResult into_locked = convert_paths_to_webp({sources / "foto.png"}, 80, false, output);
        const PhotoToWebPResult into_new = convert_paths_to_webp({sources / "foto.png"}, 80, false, unreachable);
        return into_locked.skipped.size() == 1 && into_new.skipped.size() == 1 ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(fs::exists(sources / "foto.png"));
    EXPECT_EQ(sorted_names(output), std::vector<fs::path>{"foto.webp"});
    // The earlier WebP file keeps its old contents: a failed write must not truncate or remove
    // what already stood there.
    EXPECT_EQ(read_bytes(output / "foto.webp"), "anterior");
}

#ifndef _WIN32
// A WebP file that cannot be read back (here: written without any permission, under a umask that takes them
// all) is not known to hold its picture: its source stays and counts as skipped.
TEST_F(PhotoToWebPPermissionTest, AWebPThatCannotBeReadBackIsNotCountedAndItsSourceStays) {
    const fs::path sources = temp / "fuentes";
    write_image(sources / "foto.png");
    test_support::give_to_unprivileged(sources);
    test_support::give_to_unprivileged(sources / "foto.png");
    const int outcome = test_support::run_unprivileged([&] {
        // With this mask a new file gets no permission bits at all: the descriptor that created it
        // can still write, but opening it again by name fails for a user who is not root. The mask
        // belongs to the process, so setting it in the child leaves the test program's own
        // unchanged.
        umask(0777);
        const PhotoToWebPResult result = convert_paths_to_webp({sources / "foto.png"}, 80, false);
        return result.skipped.size() == 1 && result.converted.empty() ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(fs::exists(sources / "foto.png"));
}
#endif

TEST_F(PhotoToWebPPermissionTest, SourceThatCannotBeReadIsSkipped) {
    write_image(temp / "privada.png");
    // Leaves access to the owner alone, the user who runs the tests, so the child can see the name
    // in the folder but cannot open the file.
    fs::permissions(temp / "privada.png", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    const int outcome = test_support::run_unprivileged([&] {
        const PhotoToWebPResult result = convert_paths_to_webp({temp / "privada.png"}, 80, false);
        return result.skipped.size() == 1 ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
    // Nothing was read, so no WebP file may appear beside the source, not even an empty one.
    EXPECT_FALSE(fs::exists(temp / "privada.webp"));
}

}  // namespace
}  // namespace tarvelo::phototowebp
