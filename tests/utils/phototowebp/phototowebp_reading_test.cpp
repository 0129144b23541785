// SPDX-License-Identifier: GPL-3.0-or-later
// How the converter reaches and reads its sources: a header that cannot be a picture to convert is refused
// after the file's first bytes, and the sources gathered below a picked folder are reached from it without
// following a link, whatever stands in their folders' places by the time they are converted.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "app/controllers/phototowebp_controller.h"
#include "app/utils/phototowebp.h"
#include "app/utils/phototowebp/image_header.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;
using image_completeness::ImageFormat;
using test_support::read_bytes;
using test_support::Rgba;
using test_support::TempFolder;
using test_support::write_bytes;

std::string written_by_qt(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes.toStdString();
}

// Every format's own encoder, and a JPEG whose frame header follows an EXIF segment: the header's size is the
// picture's, and a head cut before the header declares nothing.
TEST(ImageHeader, DeclaresTheSizeThatEachEncoderWrote) {
    QImage image(37, 23, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const std::vector<Rgba> pixels(37 * 23, Rgba{10, 120, 200, 255});
    const struct {
        const char* name;
        ImageFormat format;
        std::string bytes;
        std::size_t header_end;  // a head of this many bytes holds no whole header
    } cases[] = {
        {"png", ImageFormat::png, written_by_qt(image, "png"), 20},
        {"bmp", ImageFormat::bmp, written_by_qt(image, "bmp"), 22},
        {"jpeg", ImageFormat::jpeg, written_by_qt(image, "jpeg"), 100},
        {"jpeg after EXIF", ImageFormat::jpeg, test_support::jpeg_with_orientation(37, 23, pixels, 6), 100},
        {"tiff", ImageFormat::tiff, written_by_qt(image, "tiff"), 8},
        {"gif", ImageFormat::gif, test_support::gif_bytes(37, 23, {Rgba{}}, {{std::vector<std::uint8_t>(37 * 23), {}}}),
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto declared = image_header::declared_size(c.bytes, c.format);
        ASSERT_TRUE(declared);
        EXPECT_EQ(declared->width, 37U);
        EXPECT_EQ(declared->height, 23U);
        EXPECT_FALSE(image_header::declared_size(std::string_view(c.bytes).substr(0, c.header_end), c.format));
    }
}

#ifdef __linux__
// Bytes that this process has read so far, as the kernel counts them.
std::uint64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

// A file of `head` followed by a hole of 48 MiB: large to read, cheap to make.
void write_with_hole(const fs::path& path, const std::string& head) {
    write_bytes(path, head);
    fs::resize_file(path, head.size() + (std::uintmax_t{48} << 20));
}

// 16,384 is one more than WebP holds on a side.
std::string png_declaring(std::uint32_t width, std::uint32_t height) {
    std::string png = test_support::png_without_pixels(1, 1);
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    return png;
}

TEST(PhotoToWebPReading, FileThatCannotBeAPictureToConvertIsRefusedAfterItsFirstBytes) {
    std::string jpeg = test_support::jpeg_with_orientation(8, 8, std::vector<Rgba>(64), 1);
    const std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    jpeg[frame + 5] = '\x80';  // a height of 32,776 rows
    const struct {
        const char* name;
        std::string head;
    } cases[] = {
        {"nada.png", std::string(16, '\0')},
        {"documento.jpg", "%PDF-1.7\n"},
        {"ancha.png", png_declaring(16384, 10)},
        {"alta.jpg", jpeg.substr(0, frame + 20)},
    };
    TempFolder temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_with_hole(temp / c.name, c.head);
        const std::uint64_t before = bytes_read();
        const PhotoToWebPResult result = convert_paths_to_webp({temp / c.name}, 80, false);
        const std::uint64_t read = bytes_read() - before;
        EXPECT_EQ(result.skipped, std::vector<fs::path>{temp / c.name});
        EXPECT_TRUE(fs::exists(temp / c.name));
        EXPECT_LT(read, std::uint64_t{1} << 20) << "read " << read << " bytes of a file refused at its header";
    }
}
#endif

#ifndef _WIN32
// The run reaches each gathered source from the picked folder one name at a time: a subfolder swapped for a
// link since its gathering leads nowhere, and the pictures where the link points are neither converted nor
// deleted; a real subfolder still is.
TEST(PhotoToWebPReading, SubfolderSwappedForALinkAfterGatheringIsNotFollowed) {
    TempFolder temp;
    const fs::path picked = temp / "fotos";
    test_support::write_image(picked / "viaje/playa.png", 10);
    test_support::write_image(picked / "casa/salon.png", 12);
    test_support::write_image(temp / "documentos/playa.png", 14);
    const std::string elsewhere = read_bytes(temp / "documentos/playa.png");
    const std::vector<fs::path> gathered = PhotoToWebPController().get_images_from_path(picked);
    ASSERT_EQ(gathered.size(), 2U);

    fs::rename(picked / "viaje", temp / "viaje-antes");
    fs::create_directory_symlink(temp / "documentos", picked / "viaje");
    const PhotoToWebPResult result = convert_paths_to_webp(gathered, 80, false, std::nullopt, picked, true);

    EXPECT_EQ(result.converted, std::vector<fs::path>{picked / "casa/salon.png"});
    EXPECT_EQ(result.skipped, std::vector<fs::path>{picked / "viaje/playa.png"});
    EXPECT_EQ(read_bytes(temp / "documentos/playa.png"), elsewhere);
    EXPECT_FALSE(fs::exists(temp / "documentos/playa.webp"));
    EXPECT_FALSE(fs::exists(picked / "casa/salon.png"));
    EXPECT_TRUE(fs::exists(picked / "casa/salon.webp"));
}
#endif

}  // namespace
}  // namespace tarvelo::phototowebp
