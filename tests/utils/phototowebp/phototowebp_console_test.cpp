// SPDX-License-Identifier: GPL-3.0-or-later
// The application has no console output: what the image decoders say about odd or damaged files stays off
// the standard error, while every other message still reaches it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QLoggingCategory>

#include "app/utils/phototowebp.h"
#include "app/utils/phototowebp/decoder_messages.h"
#include "support/image_fixtures.h"
#include "support/temp_folder.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_bytes;

// This is the category name that Qt's own JPEG plugin logs under, so the tests can send a
// decoder's message without a damaged file.
Q_LOGGING_CATEGORY(jpeg_plugin, "qt.gui.imageio.jpeg")

// Everything that the process writes to its standard error while it lives.
class CapturedStderr {
public:
    // Descriptor 2 itself is redirected, not just the C stream, so that libraries which write
    // straight to it are caught too. Flushing first sends text still buffered from before to the
    // real standard error.
    CapturedStderr() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    ~CapturedStderr() { restore(); }
    // A copy would hold the same saved descriptor, and both objects would restore and close it.
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Reading ends the capture: restore() flushes the last text into the file and gives the
    // process its standard error back, so what is written afterwards is not included. The rewind
    // is needed because descriptor 2 shared this file's offset, which the writes moved to the end.
    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
            out.push_back(static_cast<char>(c));
        }
        return out;
    }

private:
    // Runs from text() and again from the destructor; the -1 left in saved_ makes the second run
    // do nothing. The flush has to come before dup2, or buffered text would reach the real
    // standard error instead of the file.
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }
    std::FILE* file_;
    int saved_ = -1;
};

// A Qt message handler is a plain function and can carry no state, so the messages are kept here
// and the test clears them before it starts.
std::vector<std::string> handled;

void keep_message(QtMsgType, const QMessageLogContext&, const QString& message) {
    handled.push_back(message.toStdString());
}

TEST(DecoderMessages, ImageMessagesStayOffTheConsoleAndEverythingElseReachesIt) {
    CapturedStderr captured;
    {
        // The inner scope ends before the last warning, which shows that the category is silenced
        // just while this object lives.
        const decoder_messages::QuietDecoders quiet;
        qCWarning(jpeg_plugin, "dentro del decodificador");
        qWarning("mensaje de la aplicación");
    }
    qCWarning(jpeg_plugin, "fuera del decodificador");
    const std::string text = captured.text();
    EXPECT_EQ(text.find("dentro del decodificador"), std::string::npos) << text;
    EXPECT_NE(text.find("mensaje de la aplicación"), std::string::npos) << text;
    EXPECT_NE(text.find("fuera del decodificador"), std::string::npos) << text;
}

TEST(DecoderMessages, AHandlerThatTheProgramInstalledStillReceivesThem) {
    handled.clear();
    // Installed before QuietDecoders is built, so that it is the handler already in place when the
    // quiet period starts.
    const QtMessageHandler earlier = qInstallMessageHandler(keep_message);
    {
        const decoder_messages::QuietDecoders quiet;
        qCWarning(jpeg_plugin, "dentro del decodificador");
    }
    qInstallMessageHandler(earlier);
    EXPECT_EQ(handled, std::vector<std::string>{"dentro del decodificador"});
}

std::string written_by_qt(const char* format, int compression = 0) {
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x ^ y) * 5 % 256, (x * y) % 256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setCompression(compression);
    writer.write(image);
    return bytes.toStdString();
}

TEST(PhotoToWebPConsole, OddAndDamagedSourcesConvertOrAreSkippedWithoutAWord) {
    const std::string jpeg = written_by_qt("jpeg");
    const std::string png = written_by_qt("png");
    std::string broken_crc = png;
    // The closing IEND chunk takes 12 bytes and the checksum before it 4, so 20 from the end falls
    // in the last data bytes of the IDAT chunk, whose checksum no longer matches.
    broken_crc[broken_crc.size() - 20] ^= 0x5A;  // inside the image data
    std::string unknown_tag = test_support::tiff_directory_first({4, 4, std::vector<test_support::Rgba>(16), 0});
    // A TIFF header takes 8 bytes, the entry count 2 and each entry 12, so offset 118 is the tenth
    // entry's tag. Little-endian E8 FD is 0xFDE8, or 65000; raising the last tag keeps the entries
    // in ascending order.
    unknown_tag[8 + 2 + 9 * 12] = '\xE8';  // the last entry's tag becomes 65000, known to nobody
    unknown_tag[8 + 2 + 9 * 12 + 1] = '\xFD';
    std::string damaged_lzw = written_by_qt("tiff", 1);
    // The replacement is as long as what it overwrites, so the offsets stored in the TIFF still
    // point where they did.
    damaged_lzw.replace(damaged_lzw.size() / 3, 200, std::string(200, '\xFF'));
    struct Case {
        const char* name;
        std::string bytes;
        bool converts;
    };
    const std::vector<Case> cases{
        {"sobrante.jpg", jpeg.substr(0, jpeg.size() - 2) + "\x12\x34\x56" + jpeg.substr(jpeg.size() - 2), true},
        {"perfil.png",
         test_support::png_with_chunk(
             png, "iCCP", std::string("ICC Profile\0\0", 13) + qCompress(QByteArray(200, '\x11')).mid(4).toStdString()),
         true},
        {"etiqueta.tiff", unknown_tag, true},
        {"cortada.jpg", jpeg.substr(0, jpeg.size() / 2), false},
        {"cortada.png", png.substr(0, png.size() / 2), false},
        {"crc.png", broken_crc, false},
        {"cortada.tiff", written_by_qt("tiff").substr(0, 5000), false},
        {"lzw.tiff", damaged_lzw, false},
    };
    TempFolder temp;
    std::vector<fs::path> paths;
    std::vector<fs::path> converting;
    for (const Case& c : cases) {
        write_bytes(temp / c.name, c.bytes);
        paths.push_back(temp / c.name);
        if (c.converts) {
            converting.push_back(temp / c.name);
        }
    }
    // Starts after the fixtures are written, so that the text holds what the conversion says and
    // nothing from the encoders that made them.
    CapturedStderr captured;
    const PhotoToWebPResult result = convert_paths_to_webp(paths, 80, true);
    EXPECT_EQ(captured.text(), "");
    EXPECT_EQ(result.converted, converting);
}

}  // namespace
}  // namespace tarvelo::phototowebp
