// SPDX-License-Identifier: GPL-3.0-or-later
// The WebP file holds the whole source before the source may go: every frame of an animated GIF with its
// delays and loop count, the colour profile, EXIF and XMP. A source with pictures that WebP cannot hold
// (pages, an animated PNG) is converted, but stays.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <webp/demux.h>

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>

#include "app/utils/phototowebp.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;
using test_support::colours_close;
using test_support::GifFrame;
using test_support::read_bytes;
using test_support::read_webp;
using test_support::Rgba;
using test_support::TempFolder;
using test_support::TiffPage;
using test_support::webp_chunk;
using test_support::write_bytes;

using test_support::blue;
using test_support::green;
using test_support::red;
using test_support::white;

// --- Reading WebP files back with libwebp's demux ------------------------------------------------------------

struct Animation {
    int width = 0;
    int height = 0;
    int loop_count = -1;
    std::vector<int> timestamps;  ///< when each frame ends, in milliseconds
    std::vector<std::vector<Rgba>> frames;
};

std::optional<Animation> read_animation(const fs::path& path) {
    const std::string bytes = read_bytes(path);
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    if (bytes.empty() || WebPAnimDecoderOptionsInit(&options) == 0) {
        return std::nullopt;
    }
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        return std::nullopt;
    }
    WebPAnimInfo info;
    Animation animation;
    if (WebPAnimDecoderGetInfo(decoder, &info) != 0) {
        animation.width = static_cast<int>(info.canvas_width);
        animation.height = static_cast<int>(info.canvas_height);
        animation.loop_count = static_cast<int>(info.loop_count);
        while (WebPAnimDecoderHasMoreFrames(decoder) != 0) {
            std::uint8_t* pixels = nullptr;
            int timestamp = 0;
            if (WebPAnimDecoderGetNext(decoder, &pixels, &timestamp) == 0) {
                break;
            }
            animation.timestamps.push_back(timestamp);
            std::vector<Rgba> frame;
            for (int i = 0; i < animation.width * animation.height; ++i) {
                const std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(i) * 4;
                frame.push_back({p[0], p[1], p[2], p[3]});
            }
            animation.frames.push_back(std::move(frame));
        }
    }
    WebPAnimDecoderDelete(decoder);
    return animation;
}

const std::string xmp_packet = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>)";

// Up to four bytes of `value`, low byte first.
void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((std::uint64_t{value} >> (8 * i)) & 0xFF));
    }
}

// --- Animated GIF ------------------------------------------------------------------------------------------

std::string three_frames(std::optional<int> loop_count) {
    return test_support::gif_bytes(
        4, 4, {red, blue, green},
        {GifFrame{std::vector<std::uint8_t>(16, 0), {}, 10}, GifFrame{std::vector<std::uint8_t>(16, 1), {}, 25},
         GifFrame{std::vector<std::uint8_t>(16, 2), {}, 40}},
        loop_count);
}

struct LoopCase {
    std::optional<int> gif;  ///< the loop extension's count, or none
    int webp;
};

TEST(PhotoToWebPAnimation, EveryFrameWithItsDelayAndTheLoopCountAndTheSourceMayGo) {
    // No loop extension plays once; n repeats n times after the first play; 0 plays for ever.
    for (const LoopCase& c : {LoopCase{std::nullopt, 1}, LoopCase{2, 3}, LoopCase{0, 0}}) {
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "loop " << c.gif.value_or(-1) << (keep ? ", kept" : ", dropped"));
            TempFolder temp;
            write_bytes(temp / "animada.gif", three_frames(c.gif));
            const PhotoToWebPResult result = convert_paths_to_webp({temp / "animada.gif"}, 80, keep);
            ASSERT_EQ(result.converted.size(), 1U);
            EXPECT_EQ(fs::exists(temp / "animada.gif"), keep);
            const auto animation = read_animation(temp / "animada.webp");
            ASSERT_TRUE(animation);
            EXPECT_EQ(animation->width, 4);
            EXPECT_EQ(animation->height, 4);
            EXPECT_EQ(animation->loop_count, c.webp);
            EXPECT_EQ(animation->timestamps, (std::vector<int>{100, 350, 750}));
            ASSERT_EQ(animation->frames.size(), 3U);
            const Rgba colours[] = {red, blue, green};
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_TRUE(colours_close(animation->frames[i][5], colours[i])) << "frame " << i;
            }
        }
    }
}

struct GifCut {
    const char* where;
    std::size_t length;  ///< the bytes left
};

// Cut anywhere after its first frame, an animated GIF still holds a whole first picture, which must not pass for
// the whole file: Qt's reader then counts one image and decodes it as a still. Its second frame has a palette of
// its own.
TEST(PhotoToWebPAnimation, AGifWithAnyFrameCutIsSkippedAndKept) {
    const std::string whole = test_support::with_local_palette(three_frames(0), 1, {white, red, blue, green});
    const auto frames = test_support::gif_frame_headers(whole);
    ASSERT_EQ(frames.size(), 3U);
    const std::size_t second = frames[1].start;
    const std::size_t descriptor = frames[1].data - 12 - 10;
    const std::vector<GifCut> cuts{
        {"right after the first frame", second},
        {"inside the second frame's graphic control extension", second + 4},
        {"inside the second frame's image descriptor", descriptor + 5},
        {"inside the second frame's own palette", descriptor + 10 + 6},
        {"before the second frame's LZW code size", frames[1].data},
        {"inside the third frame's image descriptor", frames[2].data - 10 + 3},
        {"inside the last frame's data", whole.size() - 6},
        {"just before the trailer (every frame whole, the end unknown)", whole.size() - 1},
    };
    for (const GifCut& cut : cuts) {
        SCOPED_TRACE(cut.where);
        TempFolder temp;
        const std::string cut_short = whole.substr(0, cut.length);
        write_bytes(temp / "cortada.gif", cut_short);
        const PhotoToWebPResult result = convert_paths_to_webp({temp / "cortada.gif"}, 80, false);
        EXPECT_EQ(result.skip_reasons, std::vector<SkipReason>{SkipReason::damaged});
        EXPECT_EQ(read_bytes(temp / "cortada.gif"), cut_short);
        EXPECT_FALSE(fs::exists(temp / "cortada.webp"));
    }
    // Whole, with its own palette, it converts: the cuts above are all that refuses it.
    TempFolder temp;
    write_bytes(temp / "entera.gif", whole);
    EXPECT_EQ(convert_paths_to_webp({temp / "entera.gif"}, 80, false).converted.size(), 1U);
}

// --- Sources with pictures that WebP cannot hold -----------------------------------------------------------

std::string three_pages() {
    return test_support::tiff_bytes({TiffPage{6, 4, std::vector<Rgba>(24, red)},
                                     TiffPage{3, 5, std::vector<Rgba>(15, blue)},
                                     TiffPage{2, 2, std::vector<Rgba>(4, green)}});
}

// A PNG whose animation control chunk (two frames, played for ever) stands before its image data.
std::string animated_png() {
    const std::string png = test_support::encoded_picture(6, 4, std::vector<Rgba>(24, red), "png");
    return test_support::png_with_chunk(png, "acTL", std::string("\0\0\0\x02\0\0\0\0", 8));
}

TEST(PhotoToWebPSeveralPictures, TheFirstIsWrittenAndTheSourceStaysUnlessKeptAnyway) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c : {Case{"paginas.tiff", three_pages()}, Case{"animada.png", animated_png()}}) {
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << (keep ? ", kept" : ", dropped"));
            TempFolder temp;
            const fs::path source = temp / c.name;
            write_bytes(source, c.bytes);
            const PhotoToWebPResult result = convert_paths_to_webp({source}, 80, keep);
            EXPECT_EQ(result.converted.size(), keep ? 1U : 0U);
            EXPECT_EQ(result.skipped.size(), keep ? 0U : 1U);
            EXPECT_EQ(read_bytes(source), c.bytes);
            const auto webp = read_webp(fs::path(source).replace_extension(".webp"));
            ASSERT_TRUE(webp);
            EXPECT_FALSE(webp->has_animation);
            EXPECT_EQ(webp->width, 6);
            EXPECT_EQ(webp->height, 4);
            EXPECT_TRUE(colours_close(webp->at(2, 2), red));

            // The engine's one-file answer agrees.
            const auto [ok, original, converted] = convert_image_to_webp(source, 80, keep);
            EXPECT_EQ(ok, keep);
            EXPECT_TRUE(fs::exists(source));
        }
    }
}

// --- Colour profile ----------------------------------------------------------------------------------------

// ProPhoto's profile as Qt makes it, with bytes of its own in the header's creator and identity fields, so
// that only the file's own bytes, and no profile made again from what the decoder understood, match it.
QByteArray own_profile() {
    QByteArray profile = QColorSpace(QColorSpace::ProPhotoRgb).iccProfile();
    profile.replace(80, 4, "Tarv");
    profile[90] = '\x07';
    return profile;
}

std::string with_profile(const char* format, const QByteArray& profile) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 200));
    image.setColorSpace(QColorSpace::fromIccProfile(profile));
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image));
    return {encoded.constData(), static_cast<std::size_t>(encoded.size())};
}

TEST(PhotoToWebPProfile, TheSourcesProfileGoesIntoTheICCPChunkAndTheSourceMayGo) {
    const QByteArray profile = own_profile();
    ASSERT_TRUE(QColorSpace::fromIccProfile(profile).isValid());
    for (const char* format : {"png", "jpg", "tiff"}) {
        SCOPED_TRACE(format);
        TempFolder temp;
        const fs::path source = temp / (std::string("perfil.") + format);
        const std::string bytes = with_profile(format, profile);
        // A PNG's profile is compressed: its chunk is there.
        const std::string written = format == std::string("png") ? "iCCP" : std::string(profile.constData(), 16);
        ASSERT_NE(bytes.find(written), std::string::npos) << "Qt wrote no profile";
        write_bytes(source, bytes);
        const PhotoToWebPResult result = convert_paths_to_webp({source}, 80, false);
        ASSERT_EQ(result.converted.size(), 1U);
        EXPECT_FALSE(fs::exists(source));
        EXPECT_EQ(webp_chunk(temp / "perfil.webp", "ICCP"),
                  std::string(profile.constData(), static_cast<std::size_t>(profile.size())));
        const auto webp = read_webp(temp / "perfil.webp");
        ASSERT_TRUE(webp);
        EXPECT_TRUE(colours_close(webp->at(8, 8), {30, 90, 200, 255}, 12));  // the same numbers, as in the source
    }
}

// A profile that libpng takes but the decoder cannot read (its colours given in a type that Qt does not
// know) is not given with the pixels: the WebP file goes without it, and the source stays.
TEST(PhotoToWebPProfile, AProfileTheDecoderCannotReadKeepsTheSource) {
    QByteArray profile = own_profile();
    for (qsizetype at = profile.indexOf("XYZ ", 128); at >= 0; at = profile.indexOf("XYZ ", at + 4)) {
        profile[at] = 'Q';
    }
    const QByteArray compressed = qCompress(profile).mid(4);  // the zlib stream
    const std::string png = test_support::png_with_chunk(
        test_support::encoded_picture(6, 4, std::vector<Rgba>(24, red), "png"), "iCCP",
        std::string("Roto\0\0", 6) + std::string(compressed.constData(), static_cast<std::size_t>(compressed.size())));
    TempFolder temp;
    write_bytes(temp / "roto.png", png);
    const PhotoToWebPResult result = convert_paths_to_webp({temp / "roto.png"}, 80, false);
    EXPECT_EQ(result.skipped, std::vector<fs::path>{temp / "roto.png"});
    EXPECT_EQ(read_bytes(temp / "roto.png"), png);
    EXPECT_TRUE(read_webp(temp / "roto.webp"));
    EXPECT_FALSE(webp_chunk(temp / "roto.webp", "ICCP"));
}

// A GIF application extension, "ICCRGBG1012" or "XMP DataXMP", with `data` in sub-blocks, put just after
// the global palette of a GIF that the fixtures make (4 colours).
std::string with_gif_extension(const std::string& gif, const char* name, const std::string& data) {
    std::string extension("\x21\xFF\x0B", 3);
    extension += name;
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, data.size() - at);
        extension.push_back(static_cast<char>(length));
        extension.append(data, at, length);
    }
    extension.push_back('\0');
    constexpr std::size_t after_palette = 13 + 12;
    return gif.substr(0, after_palette) + extension + gif.substr(after_palette);
}

// A 1x1 BMP with a version 5 header whose profile is embedded after the pixels.
std::string bmp_with_profile(const std::string& profile) {
    std::string header;
    for (const std::uint32_t value : {124U, 1U, 1U}) {
        put_le(header, value, 4);
    }
    put_le(header, 1, 2);                      // planes
    put_le(header, 24, 2);                     // bits per pixel
    header += std::string(40, '\0');           // no compression, sizes, resolutions, palette, four masks
    put_le(header, 0x4D424544, 4);             // "MBED": the profile is in the file
    header += std::string(36 + 12 + 4, '\0');  // end points, gammas, intent
    put_le(header, 124 + 4, 4);                // the profile's offset from the header, after the pixels
    put_le(header, static_cast<std::uint32_t>(profile.size()), 4);
    put_le(header, 0, 4);
    std::string bmp("BM", 2);
    put_le(bmp, static_cast<std::uint32_t>(14 + header.size() + 4 + profile.size()), 4);
    put_le(bmp, 0, 4);
    put_le(bmp, 14 + 124, 4);
    return bmp + header + std::string("\0\0\xFF\0", 4) + profile;  // one red pixel, padded
}

TEST(PhotoToWebPProfile, AGifsAndABmpsProfileTravelAndAGifsXmpKeepsTheSource) {
    const QByteArray icc = own_profile();
    const std::string profile(icc.constData(), static_cast<std::size_t>(icc.size()));
    TempFolder temp;
    write_bytes(temp / "animada.gif", with_gif_extension(three_frames(0), "ICCRGBG1012", profile));
    write_bytes(temp / "mapa.bmp", bmp_with_profile(profile));
    const std::string with_xmp = with_gif_extension(three_frames(0), "XMP DataXMP", xmp_packet);
    write_bytes(temp / "xmp.gif", with_xmp);
    const PhotoToWebPResult result =
        convert_paths_to_webp({temp / "animada.gif", temp / "mapa.bmp", temp / "xmp.gif"}, 80, false);
    EXPECT_EQ(result.converted, (std::vector<fs::path>{temp / "animada.gif", temp / "mapa.bmp"}));
    EXPECT_EQ(webp_chunk(temp / "animada.webp", "ICCP"), profile);
    const auto animation = read_animation(temp / "animada.webp");
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->frames.size(), 3U);
    EXPECT_EQ(webp_chunk(temp / "mapa.webp", "ICCP"), profile);
    EXPECT_EQ(read_bytes(temp / "xmp.gif"), with_xmp);
    EXPECT_TRUE(read_animation(temp / "xmp.webp"));
}

// --- EXIF and XMP ------------------------------------------------------------------------------------------

void put16(std::string& out, int value) {  // big-endian
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<int>(value >> 16));
    put16(out, static_cast<int>(value & 0xFFFF));
}

// Big-endian EXIF as cameras write it: the first directory holds the orientation and the place of the EXIF
// directory, which holds the date and time the picture was taken.
std::string camera_exif(int orientation, const std::string& taken) {
    std::string exif("MM\0\x2A", 4);
    put32(exif, 8);
    put16(exif, 2);
    put16(exif, 0x0112);  // Orientation: SHORT, 1
    put16(exif, 3);
    put32(exif, 1);
    put16(exif, orientation);
    put16(exif, 0);
    put16(exif, 0x8769);  // the EXIF directory: LONG, 1
    put16(exif, 4);
    put32(exif, 1);
    put32(exif, 8 + 2 + 2 * 12 + 4);
    put32(exif, 0);  // no next directory
    put16(exif, 1);
    put16(exif, 0x9003);  // DateTimeOriginal: ASCII, 20, after this directory
    put16(exif, 2);
    put32(exif, 20);
    put32(exif, static_cast<std::uint32_t>(exif.size() + 4 + 4));
    put32(exif, 0);
    exif += taken;
    exif.push_back('\0');
    return exif;
}

std::vector<Rgba> quadrants() {  // 32x16: red, green above; blue, white below
    std::vector<Rgba> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            pixels.push_back(y >= 8 ? (x >= 16 ? white : blue) : (x >= 16 ? green : red));
        }
    }
    return pixels;
}

TEST(PhotoToWebPExif, ExifAndXmpTravelWithTheOrientationUprightAsThePixelsAre) {
    TempFolder temp;
    const std::string taken = "2024:07:14 18:30:05";
    std::string jpeg = test_support::encoded_picture(32, 16, quadrants(), "jpeg");
    jpeg =
        test_support::jpeg_with_segment(jpeg, 0xE1, "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + xmp_packet);
    jpeg = test_support::jpeg_with_segment(jpeg, 0xE1, std::string("Exif\0\0", 6) + camera_exif(6, taken));
    write_bytes(temp / "movil.jpg", jpeg);
    const PhotoToWebPResult result = convert_paths_to_webp({temp / "movil.jpg"}, 90, false);
    ASSERT_EQ(result.converted.size(), 1U);
    EXPECT_FALSE(fs::exists(temp / "movil.jpg"));

    const auto exif = webp_chunk(temp / "movil.webp", "EXIF");
    ASSERT_TRUE(exif);
    EXPECT_EQ(*exif, camera_exif(1, taken));  // the same but for the orientation
    EXPECT_NE(exif->find(taken), std::string::npos);
    EXPECT_EQ(webp_chunk(temp / "movil.webp", "XMP "), xmp_packet);
    // Turned a quarter clockwise: blue, red above; white, green below.
    const auto webp = read_webp(temp / "movil.webp");
    ASSERT_TRUE(webp);
    EXPECT_EQ(webp->width, 16);
    EXPECT_EQ(webp->height, 32);
    EXPECT_TRUE(colours_close(webp->at(4, 8), blue, 40));
    EXPECT_TRUE(colours_close(webp->at(12, 8), red, 40));
    EXPECT_TRUE(colours_close(webp->at(4, 24), white, 40));
    EXPECT_TRUE(colours_close(webp->at(12, 24), green, 40));
}

// A PNG's eXIf chunk and its XMP in an uncompressed iTXt chunk travel.
TEST(PhotoToWebPExif, APngsExifAndXmpTravel) {
    const std::string png = test_support::encoded_picture(6, 4, std::vector<Rgba>(24, red), "png");
    const std::string exif = camera_exif(1, "2024:07:14 18:30:05");
    const std::string itxt = std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp_packet;
    TempFolder temp;
    write_bytes(temp / "camara.png",
                test_support::png_with_chunk(test_support::png_with_chunk(png, "eXIf", exif), "iTXt", itxt));
    const PhotoToWebPResult result = convert_paths_to_webp({temp / "camara.png"}, 80, false);
    EXPECT_EQ(result.converted, (std::vector<fs::path>{temp / "camara.png"}));
    EXPECT_EQ(webp_chunk(temp / "camara.webp", "EXIF"), exif);
    EXPECT_EQ(webp_chunk(temp / "camara.webp", "XMP "), xmp_packet);
}

// A one-pixel red TIFF whose first directory points to an EXIF directory (empty here).
std::string tiff_with_exif_directory() {
    std::string tiff("II*\0", 4);
    put_le(tiff, 8, 4);
    constexpr std::uint32_t exif_at = 8 + 2 + 10 * 12 + 4;
    constexpr std::uint32_t pixels_at = exif_at + 2 + 4;
    const std::uint32_t entries[][4] = {{256, 3, 1, 1}, {257, 3, 1, 1},         {258, 3, 1, 8}, {259, 3, 1, 1},
                                        {262, 3, 1, 2}, {273, 4, 1, pixels_at}, {277, 3, 1, 3}, {278, 4, 1, 1},
                                        {279, 4, 1, 3}, {34665, 4, 1, exif_at}};
    put_le(tiff, 10, 2);
    for (const auto& entry : entries) {
        put_le(tiff, entry[0], 2);
        put_le(tiff, entry[1], 2);
        put_le(tiff, entry[2], 4);
        put_le(tiff, entry[3], 4);
    }
    put_le(tiff, 0, 4);  // no next page
    put_le(tiff, 0, 2);  // the EXIF directory: no entry,
    put_le(tiff, 0, 4);  // and no next
    return tiff + std::string("\xFF\0\0", 3);
}

// What this engine does not read, or what WebP's chunks cannot take, keeps the source: XMP compressed in an
// iTXt chunk, a TIFF's EXIF directory (cwebp drops it), a JPEG profile whose parts do not add up.
TEST(PhotoToWebPExif, MetadataThatCannotTravelKeepsTheSource) {
    const std::string png = test_support::encoded_picture(6, 4, std::vector<Rgba>(24, red), "png");
    const std::string jpeg = test_support::encoded_picture(6, 4, std::vector<Rgba>(24, red), "jpeg");
    const QByteArray profile = own_profile();
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"comprimido.png",
         test_support::png_with_chunk(png, "iTXt", std::string("XML:com.adobe.xmp\0\x01\0\0\0", 22) + "x")},
        {"camara.tiff", tiff_with_exif_directory()},
        {"perfil-partido.jpg",
         test_support::jpeg_with_segment(jpeg, 0xE2, std::string("ICC_PROFILE\0\x02\x02", 14) + profile.toStdString())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        write_bytes(temp / c.name, c.bytes);
        const PhotoToWebPResult result = convert_paths_to_webp({temp / c.name}, 80, false);
        EXPECT_EQ(result.skipped, (std::vector<fs::path>{temp / c.name}));
        EXPECT_EQ(read_bytes(temp / c.name), c.bytes);
        const auto webp = read_webp(fs::path(temp / c.name).replace_extension(".webp"));
        ASSERT_TRUE(webp);
        EXPECT_TRUE(colours_close(webp->at(0, 0), red, 40));
    }
}

// --- The same file as cwebp's ------------------------------------------------------------------------------

// cwebp, where it is installed, with the quality given and method 6, keeping `metadata`.
std::optional<std::string> cwebp(const fs::path& source, int quality, const char* metadata, const fs::path& out) {
#ifdef _WIN32
    (void)source, (void)quality, (void)metadata, (void)out;
    return std::nullopt;
#else
    if (std::system("command -v cwebp >/dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    const std::string command = "cwebp -quiet -q " + std::to_string(quality) + " -m 6 -metadata " + metadata + " '" +
                                source.string() + "' -o '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return read_bytes(out);
#endif
}

TEST(PhotoToWebPExif, WithMetadataTheFileIsCwebpsByteForByte) {
    TempFolder temp;
    const QByteArray profile = own_profile();
    std::string jpeg = with_profile("jpg", profile);
    jpeg =
        test_support::jpeg_with_segment(jpeg, 0xE1, "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + xmp_packet);
    jpeg =
        test_support::jpeg_with_segment(jpeg, 0xE1, std::string("Exif\0\0", 6) + camera_exif(1, "2024:07:14 18:30:05"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c : {Case{"foto.jpg", jpeg}, Case{"perfil.png", with_profile("png", profile)}}) {
        SCOPED_TRACE(c.name);
        write_bytes(temp / c.name, c.bytes);
        const auto theirs = cwebp(temp / c.name, 80, "icc,exif,xmp", temp / "cwebp.webp");
        if (!theirs) {
            GTEST_SKIP() << "cwebp is not installed here";
        }
        ASSERT_EQ(std::get<0>(convert_image_to_webp(temp / c.name, 80, true)), true);
        const fs::path ours = fs::path(temp / c.name).replace_extension(".webp");
        EXPECT_TRUE(read_bytes(ours) == *theirs);
        EXPECT_TRUE(webp_chunk(ours, "ICCP"));
    }
}

}  // namespace
}  // namespace tarvelo::phototowebp
