// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as a source image, under one of the supported extensions, through
// convert_image_to_webp, which must answer without crashing and keep its promises about the files it touches.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include <webp/decode.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include "app/utils/phototowebp.h"

namespace {

namespace fs = std::filesystem;
using tarvelo::phototowebp::convert_image_to_webp;
using tarvelo::phototowebp::SUPPORTED_EXTENSIONS;

// Pictures larger than this are legitimate but take the encoder (method 6) long enough to stall the search;
// they are passed over after the same header probe that the engine makes, before any pixel is decoded.
constexpr std::int64_t max_fuzzed_pixels = 256 * 256;

constexpr int quality = 80;

// Only our own code carries libFuzzer's coverage: Qt, its image plugins and the codec libraries do not, so
// on their own they would give the search no sign of new paths. What they show instead becomes features
// through libFuzzer's extra counters: the format found, the outcome, and every distinct warning that the
// decoders print (each one marks an error path taken).
constexpr std::size_t counter_count = 1 << 12;
__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t outcome_counters[counter_count];

void count(std::uint64_t hash) {
    std::uint8_t& counter = outcome_counters[hash % counter_count];
    counter = static_cast<std::uint8_t>(counter + (counter < 255 ? 1 : 0));
}

// FNV-1a, continued from `hash`.
std::uint64_t fnv(QStringView text, std::uint64_t hash) {
    for (const QChar c : text) {
        hash = (hash ^ c.unicode()) * 1099511628211ULL;
    }
    return hash;
}

std::uint64_t name_hash(const QString& name, std::uint64_t salt) {
    return fnv(name, 1469598103934665603ULL ^ salt);
}

// Only the words of a warning that are plain lower-case English count: numbers, offsets, chunk names and
// other bytes quoted from the input vary without marking another path, and would flood the corpus.
std::uint64_t message_hash(const QString& message) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (QStringView word : QStringView(message).split(u' ', Qt::SkipEmptyParts)) {
        while (!word.isEmpty() && !word.back().isLetterOrNumber()) {
            word.chop(1);
        }
        const bool plain =
            word.size() >= 5 && std::all_of(word.begin(), word.end(), [](QChar c) { return c >= u'a' && c <= u'z'; });
        if (plain) {
            hash = fnv(word, hash ^ ' ');
        }
    }
    return hash;
}

// The decoders' warnings are counted, never printed: they would bury libFuzzer's own report.
void count_message(QtMsgType, const QMessageLogContext&, const QString& message) {
    count(message_hash(message));
}

// One folder for the whole run, emptied after every input; removed when the process exits normally.
fs::path scratch;

void remove_scratch() {
    std::error_code error;
    fs::remove_all(scratch, error);
}

// A broken promise of the engine: report it the way libFuzzer reports a crash, with the input saved.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "phototowebp_fuzzer: %s\n", what);
    std::abort();
}

// What the engine's decoder would see on the same bytes: it takes its reader from the file's signature, never
// from the name, and Qt's content sniffer here finds the same reader for the five formats that the engine
// decodes. Empty when the picture is too large to try or declares no size.
QString probe(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    QString format = QString::fromLatin1(reader.format());
    count(name_hash(format, 2));
    if (!declared.isValid() || std::int64_t{declared.width()} * declared.height() > max_fuzzed_pixels) {
        return {};
    }
    // Qt's GIF reader may give the first frame's extent as the size, yet it paints every frame onto the
    // whole logical screen, whose width and height follow the six-byte signature; a side of 0 takes the
    // first frame's extent, which is then what the reader reports.
    if (format == u"gif" && size >= 10) {
        const std::int64_t width = data[6] | data[7] << 8;
        const std::int64_t height = data[8] | data[9] << 8;
        if ((width != 0 ? width : declared.width()) * (height != 0 ? height : declared.height()) > max_fuzzed_pixels) {
            return {};
        }
    }
    return format;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "phototowebp_fuzzer.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        broken("no scratch folder");
    }
    scratch = pattern;
    std::atexit(remove_scratch);
    qInstallMessageHandler(count_message);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString format = probe(data, size);
    if (format.isEmpty()) {
        return 0;
    }
    // The decoder ignores the name, so the extension costs nothing to vary; taking it from the length keeps
    // the seed files plain images.
    const std::string_view extension = SUPPORTED_EXTENSIONS[size % std::size(SUPPORTED_EXTENSIONS)];
    const fs::path source = scratch / ("entrada" + std::string(extension));
    const fs::path output_dir = scratch / "salida";
    {
        std::ofstream file(source, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!file.flush()) {
            broken("cannot write the source");
        }
    }

    const auto [ok, original_size, new_size] = convert_image_to_webp(source, quality, true, output_dir);
    count(name_hash(format, ok ? 3 : 4));

    std::error_code error;
    if (fs::file_size(source, error) != size || error) {
        broken("the source was changed although it is kept");
    }
    if (ok) {
        const fs::path output = output_dir / "entrada.webp";
        std::ifstream file(output, std::ios::binary);
        const std::string webp((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        int width = 0;
        int height = 0;
        if (original_size != size || new_size != webp.size() ||
            WebPGetInfo(reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size(), &width, &height) == 0) {
            broken("a success without its sizes or a readable WebP file");
        }
    } else if (original_size != 0 || new_size != 0) {
        broken("a failure with sizes");
    }

    // Nothing else may stay behind: a failed conversion leaves no temporary file in the output folder.
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(output_dir, error)) {
        left += entry.path().filename() == "entrada.webp" ? 0 : 1;
        fs::remove(entry.path(), error);
    }
    fs::remove(source, error);
    if (left != 0) {
        broken("stray files in the output folder");
    }
    return 0;
}
