// SPDX-License-Identifier: GPL-3.0-or-later
// A source goes only when every part of it is accounted for: the picture, what travels into the WebP file and
// what the WebP file holds another way. A note, a caption, a second picture, a print size or a part that the
// engine does not know keeps the source as it was.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QImage>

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
using test_support::webp_chunk;
using test_support::write_bytes;

// --- Sources built part by part -----------------------------------------------------------------------------

std::string jpeg() {
    return test_support::encoded_picture(6, 4, std::vector<Rgba>(24, test_support::red), "jpeg");
}

std::string png() {
    return test_support::encoded_picture(6, 4, std::vector<Rgba>(24, test_support::red), "png");
}

std::string gif() {
    return test_support::gif_bytes(2, 2, {test_support::red, test_support::blue},
                                   {test_support::GifFrame{std::vector<std::uint8_t>(4, 0), {}, 10}}, std::nullopt);
}

void put(std::string& out, std::uint64_t value, int bytes, bool big_endian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (big_endian ? bytes - 1 - i : i);
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

std::string zlib_stream(const std::string& text) {
    return qCompress(QByteArray::fromStdString(text)).mid(4).toStdString();  // without Qt's length prefix
}

// A GIF with one more extension (`label`, its data in one sub-block) just after its palette.
std::string gif_with_extension(int label, const std::string& data) {
    const std::string picture = gif();
    std::string extension("\x21", 1);
    extension.push_back(static_cast<char>(label));
    extension.push_back(static_cast<char>(data.size()));
    extension += data + std::string(1, '\0');
    constexpr std::size_t after_palette = 13 + 12;  // the fixtures' palette holds four colours
    return picture.substr(0, after_palette) + extension + picture.substr(after_palette);
}

// A one-pixel red TIFF with its baseline tags, a resolution, and further tags: ASCII text (type 2), UNDEFINED
// bytes (7) or RATIONALs (5, their bytes as the file holds them).
struct TiffTag {
    std::uint16_t tag;
    std::string value;
    std::uint16_t type = 2;
};

// RATIONALs of millionths, little-endian.
std::string rationals(std::initializer_list<double> values) {
    std::string bytes;
    for (const double value : values) {
        put(bytes, static_cast<std::uint64_t>(value * 1e6 + 0.5), 4, false);
        put(bytes, 1000000, 4, false);
    }
    return bytes;
}

std::string tiff_with(double dots_per_inch, const std::vector<TiffTag>& extra) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
        std::string data;  // stored after the directory when given
    };
    const auto per_inch = static_cast<std::uint32_t>(dots_per_inch);
    std::vector<Entry> entries = {{256, 3, 1, 1, {}}, {257, 3, 1, 1, {}}, {258, 3, 1, 8, {}},
                                  {259, 3, 1, 1, {}}, {262, 3, 1, 2, {}}, {273, 4, 1, 0, {}},
                                  {277, 3, 1, 3, {}}, {278, 4, 1, 1, {}}, {279, 4, 1, 3, {}}};
    std::string rational;
    put(rational, per_inch, 4, false);
    put(rational, 1, 4, false);
    entries.push_back({282, 5, 1, 0, rational});
    entries.push_back({283, 5, 1, 0, rational});
    entries.push_back({296, 3, 1, 2, {}});
    for (const TiffTag& tag : extra) {
        const std::string data = tag.value + (tag.type == 2 ? std::string(1, '\0') : std::string());
        const std::size_t count = tag.type == 5 ? data.size() / 8 : data.size();
        entries.push_back(
            {tag.tag, tag.type, static_cast<std::uint32_t>(count), 0, data.size() > 4 ? data : std::string()});
        if (data.size() <= 4) {
            std::uint32_t inline_value = 0;
            for (std::size_t i = 0; i < data.size(); ++i) {
                inline_value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
            }
            entries.back().value = inline_value;
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const auto directory_size = static_cast<std::uint32_t>(2 + entries.size() * 12 + 4);
    std::uint32_t data_at = 8 + directory_size;
    std::string data;
    for (Entry& entry : entries) {
        if (!entry.data.empty()) {
            entry.value = data_at + static_cast<std::uint32_t>(data.size());
            data += entry.data + std::string(entry.data.size() % 2, '\0');
        }
    }
    const std::uint32_t pixels_at = data_at + static_cast<std::uint32_t>(data.size());
    std::string tiff("II*\0", 4);
    put(tiff, 8, 4, false);
    put(tiff, entries.size(), 2, false);
    for (const Entry& entry : entries) {
        put(tiff, entry.tag, 2, false);
        put(tiff, entry.type, 2, false);
        put(tiff, entry.count, 4, false);
        put(tiff, entry.tag == 273 ? pixels_at : entry.value, 4, false);
    }
    put(tiff, 0, 4, false);
    return tiff + data + std::string("\xFF\0\0", 3);
}

// IPTC's caption (2:120) in a Photoshop image resource, as JPEG's APP13 and TIFF's tag 33723 hold it.
std::string iptc_caption(const std::string& caption) {
    std::string iptc("\x1C\x02\x78", 3);
    put(iptc, caption.size(), 2, true);
    return iptc + caption;
}

std::string photoshop_block(const std::string& iptc) {
    std::string block = std::string("Photoshop 3.0\0", 14) + "8BIM";
    put(block, 0x0404, 2, true);
    block += std::string(2, '\0');  // an empty name, padded
    put(block, iptc.size(), 4, true);
    return block + iptc + std::string(iptc.size() % 2, '\0');
}

const std::string xmp_signature("http://ns.adobe.com/xap/1.0/\0", 29);
const std::string extension_signature("http://ns.adobe.com/xmp/extension/\0", 35);

std::string xmp_packet(const std::string& descriptions) {
    return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)" +
           descriptions + "</rdf:RDF></x:xmpmeta>";
}

std::string description(const std::string& properties, const std::string& attributes = {}) {
    return R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/")"
           R"( xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" xmlns:xmpNote="http://ns.adobe.com/xmp/note/")" +
           attributes + ">" + properties + "</rdf:Description>";
}

// A JPEG whose XMP is split as writers split a packet beyond one segment: the main packet names the
// extension's GUID, the MD5 of the extension, which follows in parts of at most 65,000 bytes.
std::string jpeg_with_extended_xmp(const std::string& main_properties, const std::string& extension,
                                   std::optional<std::string> guid = std::nullopt) {
    if (!guid) {
        guid = QCryptographicHash::hash(QByteArray::fromStdString(extension), QCryptographicHash::Md5)
                   .toHex()
                   .toUpper()
                   .toStdString();
    }
    std::string picture = jpeg();
    for (std::size_t at = 0; at < extension.size(); at += 65000) {
        std::string part = extension_signature + *guid;
        put(part, extension.size(), 4, true);
        put(part, at, 4, true);
        picture = test_support::jpeg_with_segment(picture, 0xE1, part + extension.substr(at, 65000));
    }
    const std::string main = xmp_packet(description(main_properties, " xmpNote:HasExtendedXMP=\"" + *guid + "\""));
    return test_support::jpeg_with_segment(picture, 0xE1, xmp_signature + main);
}

const std::string history(70 * 1024, 'h');
const std::string extension_packet = xmp_packet(description("<photoshop:History>" + history + "</photoshop:History>"));

// --- Reading them back --------------------------------------------------------------------------------------

bool has_exiftool() {
    static const bool found = std::system("command -v exiftool >/dev/null 2>&1") == 0;
    return found;
}

// What exiftool, a reader outside the project, prints of a file: `-G1 -s` lines for the tags asked.
std::string exiftool(const fs::path& file, const std::string& tags) {
    const std::string command = "exiftool -q -q -G1 -s " + tags + " '" + file.string() + "' 2>&1";
    std::string printed;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            printed.append(buffer, n);
        }
        pclose(pipe);
    }
    return printed;
}

// --- Kept ---------------------------------------------------------------------------------------------------

struct KeptCase {
    const char* name;
    std::string bytes;
    const char* tag = "";   ///< the tag in which exiftool shows the part that keeps it, when it shows one
    const char* text = "";  ///< and what that tag holds
};

std::vector<KeptCase> kept_cases() {
    const std::string caption = "Atardecer en la playa";
    return {
        {"comentario.jpg", test_support::jpeg_with_segment(jpeg(), 0xFE, "Un comentario"), "-File:Comment",
         "Un comentario"},
        {"pie.jpg", test_support::jpeg_with_segment(jpeg(), 0xED, photoshop_block(iptc_caption(caption))),
         "-IPTC:Caption-Abstract", "Atardecer en la playa"},
        {"texto.png", test_support::png_with_chunk(png(), "tEXt", std::string("Comment\0Un comentario", 21)),
         "-PNG:Comment", "Un comentario"},
        {"autor.png", test_support::png_with_chunk(png(), "zTXt", std::string("Author\0\0", 8) + zlib_stream("Ana")),
         "-PNG:Author", "Ana"},
        {"descripcion.png",
         test_support::png_with_chunk(png(), "iTXt", std::string("Description\0\0\0\0\0", 16) + "Vista del mar"),
         "-PNG:Description", "Vista del mar"},
        {"comentario.gif", gif_with_extension(0xFE, "Un comentario"), "-File:Comment", "Un comentario"},
        {"descripcion.tiff", tiff_with(72, {{270, "Vista del mar"}}), "-IFD0:ImageDescription", "Vista del mar"},
        {"artista.tiff", tiff_with(72, {{315, "Ana"}}), "-IFD0:Artist", "Ana"},
        {"derechos.tiff", tiff_with(72, {{33432, "(c) Ana"}}), "-IFD0:Copyright", "(c) Ana"},
        {"pie.tiff", tiff_with(72, {{33723, iptc_caption(caption), 7}}), "-IPTC:Caption-Abstract",
         "Atardecer en la playa"},
        {"escaneo.tiff", tiff_with(300, {}), "-IFD0:XResolution", "300"},
        {"primarias.tiff", tiff_with(72, {{319, rationals({0.68, 0.32, 0.265, 0.69, 0.15, 0.06}), 5}}),
         "-IFD0:PrimaryChromaticities", "0.68 0.32"},
        {"impresion.png",
         test_support::png_with_chunk(test_support::png_bytes(1, 1, 0, 8, std::string(1, '\0')), "pHYs",
                                      std::string("\0\0\x2E\x23\0\0\x2E\x23\x01", 9)),  // 300 dpi
         "-PNG:PixelsPerUnitX", "11811"},
        {"dos-xmp.jpg", test_support::jpeg_with_segment(
                            test_support::jpeg_with_segment(
                                jpeg(), 0xE1, xmp_signature + xmp_packet(description("<dc:format>a</dc:format>"))),
                            0xE1, xmp_signature + xmp_packet(description("<dc:source>b</dc:source>")))},
        {"extension-ajena.jpg", jpeg_with_extended_xmp("", extension_packet, std::string(32, 'A'))},
        {"primarias.png",
         [] {
             std::string primaries;
             for (const std::uint32_t v : {31270U, 32900U, 70000U, 30000U, 20000U, 70000U, 15000U, 6000U}) {
                 put(primaries, v, 4, true);
             }
             return test_support::png_with_chunk(png(), "cHRM", primaries);  // primaries with no gamma
         }()},
        {"otra-imagen-detras.jpg", jpeg() + jpeg()},
        {"tras-el-final.png", png() + "texto tras el final"},
        {"desconocido.png", test_support::png_with_chunk(png(), "prVW", "una vista previa")},
        {"multiimagen.jpg", test_support::jpeg_with_segment(jpeg(), 0xE2, std::string("MPF\0II*\0", 8))},
        {"texto-plano.gif", gif_with_extension(0x01, std::string(12, '\0'))},
    };
}

void PrintTo(const KeptCase& c, std::ostream* out) {
    *out << c.name;
}

class KeptPartTest : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptPartTest, IsConvertedAndTheSourceStaysAsItWas) {
    const KeptCase& c = GetParam();
    TempFolder temp;
    const fs::path source = temp / c.name;
    write_bytes(source, c.bytes);
    if (*c.tag != '\0' && has_exiftool()) {
        // The fixture holds what a reader outside the project takes for that part.
        EXPECT_NE(exiftool(source, c.tag).find(c.text), std::string::npos) << exiftool(source, c.tag);
    }
    const PhotoToWebPResult result = convert_paths_to_webp({source}, 80, false);
    EXPECT_EQ(result.skipped, std::vector<fs::path>{source});
    EXPECT_EQ(result.skip_reasons, std::vector<SkipReason>{SkipReason::metadata});
    EXPECT_EQ(read_bytes(source), c.bytes);
    EXPECT_TRUE(read_webp(fs::path(source).replace_extension(".webp")));
}

INSTANTIATE_TEST_SUITE_P(Parts, KeptPartTest, ::testing::ValuesIn(kept_cases()),
                         [](const ::testing::TestParamInfo<KeptCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

// --- Gone, with what travels --------------------------------------------------------------------------------

// Parts that the WebP file holds another way: a JFIF header with a screen's density and no thumbnail, Adobe's
// colour transform (applied to the pixels), padding after the end; a PNG's time of last change, a screen's
// density, sRGB (what a WebP file without a profile means), a gamma that sRGB overrides; a TIFF's white point
// and primaries when they are sRGB's.
TEST(PhotoToWebPSourceParts, PartsThatTheWebPFileHoldsAnotherWayLetTheSourceGo) {
    std::string srgb_png = test_support::png_with_chunk(png(), "sRGB", std::string(1, '\0'));
    srgb_png = test_support::png_with_chunk(srgb_png, "gAMA", std::string("\0\0\xB1\x8F", 4));
    const std::string cases[][2] = {
        {"adobe.jpg", test_support::jpeg_with_segment(jpeg(), 0xEE, std::string("Adobe\0\x64\0\0\0\0\x01", 12)) +
                          std::string(64, '\0')},
        {"hora.png", test_support::png_with_chunk(
                         test_support::png_with_chunk(png(), "tIME", std::string("\x07\xE8\x07\x0E\x12\x1E\x05", 7)),
                         "pHYs", std::string("\0\0\x0B\x13\0\0\x0B\x13\x01", 9))},  // 72 dpi
        {"srgb.png", srgb_png},
        {"srgb.tiff", tiff_with(72, {{318, rationals({0.3127, 0.3290}), 5},
                                     {319, rationals({0.64, 0.33, 0.30, 0.60, 0.15, 0.06}), 5}})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TempFolder temp;
        write_bytes(temp / name, bytes);
        const PhotoToWebPResult result = convert_paths_to_webp({temp / name}, 80, false);
        EXPECT_EQ(result.converted, std::vector<fs::path>{temp / name});
        EXPECT_FALSE(fs::exists(temp / name));
        EXPECT_FALSE(webp_chunk(fs::path(temp / name).replace_extension(".webp"), "ICCP"));
    }
}

// The extension is joined into the main packet, which WebP's XMP chunk holds whole at any length: a reader
// finds in the WebP file every property that it finds in the source.
TEST(PhotoToWebPSourceParts, ExtendedXmpTravelsAsOnePacket) {
    TempFolder temp;
    const std::string source_bytes = jpeg_with_extended_xmp("<dc:format>image/jpeg</dc:format>", extension_packet);
    write_bytes(temp / "editada.jpg", source_bytes);
    fs::copy_file(temp / "editada.jpg", temp / "copia.jpg");
    const PhotoToWebPResult result = convert_paths_to_webp({temp / "editada.jpg"}, 80, false);
    ASSERT_EQ(result.converted, std::vector<fs::path>{temp / "editada.jpg"});
    const std::optional<std::string> xmp = webp_chunk(temp / "editada.webp", "XMP ");
    ASSERT_TRUE(xmp);
    EXPECT_NE(xmp->find("<photoshop:History>" + history + "</photoshop:History>"), std::string::npos);
    EXPECT_NE(xmp->find("<dc:format>image/jpeg</dc:format>"), std::string::npos);
    EXPECT_EQ(xmp->find("HasExtendedXMP"), std::string::npos);  // it names a part that is no more
    if (!has_exiftool()) {
        GTEST_SKIP() << "exiftool is not installed here (package libimage-exiftool-perl)";
    }
    const std::string theirs = exiftool(temp / "copia.jpg", "-XMP-photoshop:History -XMP-dc:Format");
    EXPECT_NE(theirs.find(history), std::string::npos);
    EXPECT_EQ(exiftool(temp / "editada.webp", "-XMP-photoshop:History -XMP-dc:Format"), theirs);
}

std::string png_with_gamma(std::uint32_t gamma, const std::optional<std::string>& primaries) {
    std::string bytes(4, '\0');
    bytes.clear();
    put(bytes, gamma, 4, true);
    std::string picture = test_support::encoded_picture(6, 4, std::vector<Rgba>(24, {200, 120, 40, 255}), "png");
    if (primaries) {
        picture = test_support::png_with_chunk(picture, "cHRM", *primaries);
    }
    return test_support::png_with_chunk(picture, "gAMA", bytes);
}

// gAMA, and cHRM beside it, describe the colours with no profile: they travel as the profile that they make,
// so that a colour-managed reader shows the WebP file's colours as it shows the source's.
TEST(PhotoToWebPSourceParts, GammaAndPrimariesTravelAsAProfile) {
    std::string primaries;
    for (const std::uint32_t v : {31270U, 32900U, 70000U, 30000U, 20000U, 70000U, 15000U, 6000U}) {
        put(primaries, v, 4, true);
    }
    for (const auto& [name, bytes] : {std::pair<const char*, std::string>{"lineal.png", png_with_gamma(100000, {})},
                                      {"primarias.png", png_with_gamma(45455, primaries)}}) {
        SCOPED_TRACE(name);
        TempFolder temp;
        write_bytes(temp / name, bytes);
        const QImage source = QImage::fromData(QByteArray::fromStdString(bytes));
        ASSERT_TRUE(source.colorSpace().isValid());
        const QColor shown = source.convertedToColorSpace(QColorSpace::SRgb).pixelColor(2, 2);

        const PhotoToWebPResult result = convert_paths_to_webp({temp / name}, 90, false);
        ASSERT_EQ(result.converted, std::vector<fs::path>{temp / name});
        const fs::path output = fs::path(temp / name).replace_extension(".webp");
        const std::optional<std::string> icc = webp_chunk(output, "ICCP");
        ASSERT_TRUE(icc);
        const QColorSpace profile = QColorSpace::fromIccProfile(QByteArray::fromStdString(*icc));
        ASSERT_TRUE(profile.isValid());
        const auto webp = read_webp(output);
        ASSERT_TRUE(webp);
        QImage decoded(1, 1, QImage::Format_RGB32);
        const Rgba pixel = webp->at(2, 2);
        decoded.setPixelColor(0, 0, QColor(pixel.r, pixel.g, pixel.b));
        decoded.setColorSpace(profile);
        const QColor ours = decoded.convertedToColorSpace(QColorSpace::SRgb).pixelColor(0, 0);
        EXPECT_LE(std::abs(ours.red() - shown.red()), 6);
        EXPECT_LE(std::abs(ours.green() - shown.green()), 6);
        EXPECT_LE(std::abs(ours.blue() - shown.blue()), 6);
        // Shown without it, the colours would be far off.
        EXPECT_GT(
            std::abs(pixel.r - shown.red()) + std::abs(pixel.g - shown.green()) + std::abs(pixel.b - shown.blue()), 30);
    }
}

}  // namespace
}  // namespace tarvelo::phototowebp
