// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include <webp/encode.h>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include "app/utils/decoder_messages.h"
#include "app/utils/image_completeness.h"
#include "app/utils/output_file.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;

using Name = fs::path::string_type;
using Char = fs::path::value_type;

// The largest picture WebP holds, and the decoder's allocation limit in megabytes that lets such a
// picture through as 32-bit pixels (Qt's own default of 128 MB refuses ordinary 48-megapixel photos).
constexpr int max_side = WEBP_MAX_DIMENSION;
constexpr int max_picture_megabytes = static_cast<int>((std::uint64_t{max_side} * max_side * 4 + (1U << 20) - 1) >> 20);

constexpr Char ascii_lower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? Char(c - 'A' + 'a') : c;
}

// Where the last suffix of a name starts, or npos when the name has none: the last full stop counts only
// when it is neither the first nor the last character.
std::size_t suffix_start(const Name& name) {
    const std::size_t dot = name.rfind(Char('.'));
    if (dot == Name::npos || dot == 0 || dot + 1 == name.size()) {
        return Name::npos;
    }
    return dot;
}

// Every character of the extensions is ASCII, so folding ASCII letters is all that case-blindness needs.
bool equals_ignoring_case(const Name& name, std::size_t from, std::string_view extension) {
    if (name.size() - from != extension.size()) {
        return false;
    }
    return std::equal(extension.begin(), extension.end(), name.begin() + static_cast<std::ptrdiff_t>(from),
                      [](char wanted, Char c) { return Char(static_cast<unsigned char>(wanted)) == ascii_lower(c); });
}

// The output file's name: the source's name with its last suffix replaced by ".webp" (added when it has none).
fs::path webp_name(const fs::path& source) {
    Name name = source.filename().native();
    if (const std::size_t dot = suffix_start(name); dot != Name::npos) {
        name.erase(dot);
    }
    return fs::path(name) += ".webp";
}

fs::path output_path_for(const fs::path& source, const std::optional<fs::path>& output_dir) {
    return (output_dir ? *output_dir : source.parent_path()) / webp_name(source);
}

// FNV-1a over a run of bytes, continued from `digest`: enough to tell one WebP file from another.
constexpr std::uint64_t fnv_basis = 14695981039346656037ULL;

std::uint64_t fnv(const std::uint8_t* data, std::size_t size, std::uint64_t digest) {
    for (std::size_t i = 0; i < size; ++i) {
        digest = (digest ^ data[i]) * 1099511628211ULL;
    }
    return digest;
}

// An output file as its rename left it: where it is, which file it is, and what it holds.
struct WrittenOutput {
    fs::path path;
    output_file::FileIdentity identity;
    std::uintmax_t size = 0;
    std::uint64_t digest = 0;
};

// A converted source: its size before the conversion and the WebP file that holds its image.
struct Conversion {
    std::uintmax_t original_size = 0;
    WrittenOutput output;
};

#ifdef __linux__
struct Mapping {
    void* start;
    std::size_t length;
};

void unmap(void* mapping) {
    const auto* region = static_cast<Mapping*>(mapping);
    munmap(region->start, region->length);
    delete region;
}
#endif

// Pixel memory of our own for a large picture, asked for in huge pages where the system offers them: a photo
// then costs a few dozen page faults instead of tens of thousands. Null (the decoder allocates) elsewhere.
QImage blank_image(QSize size, QImage::Format format) {
#ifdef __linux__
    constexpr std::size_t worth_it = std::size_t{2} << 20;  // one huge page
    if (size.isEmpty() || format == QImage::Format_Invalid) {
        return {};
    }
    const auto bits_per_pixel = static_cast<std::size_t>(QImage::toPixelFormat(format).bitsPerPixel());
    const std::size_t bytes_per_line = (static_cast<std::size_t>(size.width()) * bits_per_pixel + 31) / 32 * 4;
    const std::size_t length = bytes_per_line * static_cast<std::size_t>(size.height());
    if (length < worth_it) {
        return {};
    }
    void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
        return {};
    }
    madvise(start, length, MADV_HUGEPAGE);
    auto mapping = std::make_unique<Mapping>(Mapping{start, length});
    QImage image(static_cast<uchar*>(start), size.width(), size.height(), static_cast<qsizetype>(bytes_per_line),
                 format, unmap, mapping.get());
    if (image.isNull()) {  // refused: Qt then never calls unmap
        munmap(start, length);
        return {};
    }
    mapping.release();  // now the image's to unmap
    return image;
#else
    (void)size;
    (void)format;
    return {};
#endif
}

// The logical screen of a GIF file: its width and height, little-endian, after the six-byte signature. Qt's
// GIF reader reports the first frame's extent as the size when the screen looks out of proportion to it, yet
// allocates and paints the whole screen; a file of a few bytes can ask for hundreds of megabytes that way.
QSize gif_screen(const QByteArray& head) {
    if (head.size() < 10) {
        return {};
    }
    const auto byte = [&](int at) { return static_cast<int>(static_cast<unsigned char>(head[at])); };
    return {byte(6) | byte(7) << 8, byte(8) | byte(9) << 8};
}

// The decoded first frame or page, upright, as 32-bit pixels that libwebp imports without another copy:
// Qt's ARGB32 and RGB32 hold B, G, R, A bytes on little-endian machines. Null on any failure.
QImage decode(const fs::path& source) {
    QFile file;
    std::FILE* stream = output_file::open_for_reading(source);
    if (stream == nullptr) {
        return {};
    }
    if (!file.open(stream, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        std::fclose(stream);
        return {};
    }
    // Only the five formats, known by their own signatures, and only a file that holds its whole first image.
    const QByteArray head = file.peek(10);
    const std::optional<image_completeness::ImageFormat> format = image_completeness::format_of(head);
    if (!format || !image_completeness::first_image_is_complete(file, *format) || !file.seek(0)) {
        return {};
    }
    const decoder_messages::QuietDecoders quiet;
    QImageReader::setAllocationLimit(max_picture_megabytes);
    QImageReader reader(&file, image_completeness::reader_name(*format));
    reader.setAutoDetectImageFormat(false);  // no other reader gets to try the bytes
    reader.setAutoTransform(true);  // the EXIF or TIFF orientation: no metadata travels, so it goes on the pixels
    // A header that declares more than WebP can hold is refused before any pixel memory is asked for.
    const QSize declared = reader.size();
    if (declared.width() > max_side || declared.height() > max_side) {
        return {};
    }
    if (const QSize screen = gif_screen(head);
        *format == image_completeness::ImageFormat::gif && (screen.width() > max_side || screen.height() > max_side)) {
        return {};
    }
    // read() takes the current frame or page, which is the first one: nothing else is wanted. The decoder
    // fills a blank image of the right size and format instead of making its own.
    QImage image = blank_image(declared, reader.imageFormat());
    if (!reader.read(&image) || image.isNull() || quiet.decoder_failed()) {
        return {};
    }
    const bool alpha = image.hasAlphaChannel();
    if constexpr (std::endian::native == std::endian::little) {
        image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    } else {
        image.convertTo(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    }
    return image;
}

// Owns a picture's planes for one scope.
class Picture {
public:
    Picture() { ok_ = WebPPictureInit(&picture_) != 0; }
    ~Picture() { WebPPictureFree(&picture_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    bool ok() const { return ok_; }
    WebPPicture& get() { return picture_; }

private:
    WebPPicture picture_{};
    bool ok_ = false;
};

// Gives the memory of a run of bytes back to the system at once; the bytes read as zeros afterwards.
void release_pages(const std::uint8_t* from, const std::uint8_t* to) {
#ifndef _WIN32
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) / page * page;
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }
#else
    (void)from;
    (void)to;
#endif
}

// Rows converted at a time: even, so that no 2x2 block of the half-size chroma planes straddles two bands.
constexpr int band_rows = 64;

// Moves the pixels into a picture in libwebp's own planes, band by band, each band converted by libwebp's
// own import (so the planes are exactly those of one import of the whole image) and its decoded rows then
// given back: the decoded image and the picture are never both whole in memory.
bool import_picture(QImage image, WebPPicture& picture) {
    if (image.isNull()) {
        return false;
    }
    const bool alpha = image.hasAlphaChannel();
    picture.width = image.width();
    picture.height = image.height();
    picture.colorspace = alpha ? WEBP_YUV420A : WEBP_YUV420;
    if (WebPPictureAlloc(&picture) == 0) {
        return false;
    }
    const auto stride = static_cast<std::size_t>(image.bytesPerLine());  // rows are padded: never width * 4
    // bits(), not constBits(): the pixels must be this image's alone before their pages are given back.
    const std::uint8_t* const pixels = image.bits();
    const auto width = static_cast<std::size_t>(picture.width);
    const std::size_t chroma_width = (width + 1) / 2;
    for (int top = 0; top < picture.height; top += band_rows) {
        const int rows = std::min(band_rows, picture.height - top);
        const std::uint8_t* const first = pixels + static_cast<std::size_t>(top) * stride;
        Picture band;
        if (!band.ok()) {
            return false;
        }
        band.get().width = picture.width;
        band.get().height = rows;
        int imported = 0;
        if constexpr (std::endian::native == std::endian::little) {
            imported = alpha ? WebPPictureImportBGRA(&band.get(), first, static_cast<int>(stride))
                             : WebPPictureImportBGRX(&band.get(), first, static_cast<int>(stride));
        } else {
            imported = alpha ? WebPPictureImportRGBA(&band.get(), first, static_cast<int>(stride))
                             : WebPPictureImportRGBX(&band.get(), first, static_cast<int>(stride));
        }
        if (imported == 0) {
            return false;
        }
        const WebPPicture& part = band.get();
        for (int row = 0; row < rows; ++row) {
            std::memcpy(picture.y + static_cast<std::ptrdiff_t>(top + row) * picture.y_stride,
                        part.y + static_cast<std::ptrdiff_t>(row) * part.y_stride, width);
        }
        for (int row = 0; row < (rows + 1) / 2; ++row) {
            const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(top / 2 + row) * picture.uv_stride;
            const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(row) * part.uv_stride;
            std::memcpy(picture.u + to, part.u + from, chroma_width);
            std::memcpy(picture.v + to, part.v + from, chroma_width);
        }
        if (alpha) {
            // Straight from the source, where alpha is the fourth byte of each pixel in both layouts: libwebp
            // leaves the alpha plane out of a band that is wholly opaque.
            for (int row = 0; row < rows; ++row) {
                const std::uint8_t* source = first + static_cast<std::size_t>(row) * stride + 3;
                std::uint8_t* target = picture.a + static_cast<std::ptrdiff_t>(top + row) * picture.a_stride;
                for (std::size_t x = 0; x < width; ++x, source += 4) {
                    target[x] = *source;
                }
            }
        }
        release_pages(first, first + static_cast<std::size_t>(rows) * stride);
    }
    return true;
}

// The bytes of a WebP file on their way to disk, and a fingerprint of them to know the file again later.
struct OutputStream {
    output_file::PendingFile* file = nullptr;
    std::uintmax_t size = 0;
    std::uint64_t digest = fnv_basis;
};

int write_to_pending(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
    auto* stream = static_cast<OutputStream*>(picture->custom_ptr);
    stream->digest = fnv(data, size, stream->digest);
    stream->size += size;
    return stream->file->write(data, size) ? 1 : 0;
}

// Encodes with the quality given and method 6, every other setting at libwebp's default, and puts the
// file in place only once it is complete and on disk. WebPEncode refuses a quality outside 0 to 100.
std::optional<WrittenOutput> encode_to(WebPPicture& picture, int quality, const fs::path& output) {
    WebPConfig config;
    if (WebPConfigInit(&config) == 0) {
        return std::nullopt;
    }
    config.quality = static_cast<float>(quality);
    config.method = 6;
    auto pending = output_file::PendingFile::create(output);
    if (!pending) {
        return std::nullopt;
    }
    OutputStream stream{&*pending};
    picture.writer = write_to_pending;
    picture.custom_ptr = &stream;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    picture.writer = nullptr;
    picture.custom_ptr = nullptr;
    if (!encoded) {
        return std::nullopt;
    }
    const std::optional<output_file::FileIdentity> identity = pending->commit();
    if (!identity) {
        return std::nullopt;
    }
    return WrittenOutput{output, *identity, stream.size, stream.digest};
}

// The fingerprint of a whole file as it is now; nothing when it cannot be read.
std::optional<std::pair<std::uintmax_t, std::uint64_t>> fingerprint_of(const fs::path& path) {
    std::FILE* stream = output_file::open_for_reading(path);
    if (stream == nullptr) {
        return std::nullopt;
    }
    std::uintmax_t size = 0;
    std::uint64_t digest = fnv_basis;
    std::array<std::uint8_t, 1 << 16> buffer{};
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0) {
        digest = fnv(buffer.data(), read, digest);
        size += read;
    }
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        return std::nullopt;
    }
    return std::pair{size, digest};
}

// Whether the output file is still the very file that its rename put there. The entry's identity alone is
// not enough: a FUSE driver that ignores case (exfat-fuse) keeps answering the identity of the first name
// spelt one way after a second spelling replaced the file, so the contents must match as well.
bool still_in_place(const WrittenOutput& output) {
    if (output_file::identity_of(output.path) != output.identity) {
        return false;
    }
    return fingerprint_of(output.path) == std::pair{output.size, output.digest};
}

enum class Removal { deleted, kept, failed };

// Deletes a converted source, but only while its image is safe in its own output file: a source whose WebP
// file was replaced since (another source of the same run that maps to the same name, in whatever spelling
// the file system takes for it) is kept.
Removal remove_source(const fs::path& source, const WrittenOutput& output) {
    if (!still_in_place(output)) {
        return Removal::kept;
    }
    // The rename that put the WebP file in place must reach the disk before its source goes.
    if (!output_file::sync_folder(output.path.parent_path())) {
        return Removal::failed;
    }
    std::error_code error;
    fs::remove(source, error);  // already gone counts as deleted
    return error ? Removal::failed : Removal::deleted;
}

// One source converted and its WebP file in place; the source itself is left untouched.
std::optional<Conversion> convert_keeping_source(const fs::path& image_path, int quality,
                                                 const std::optional<fs::path>& output_dir) {
    std::error_code error;
    const std::uintmax_t original_size = fs::file_size(image_path, error);
    if (error) {
        return std::nullopt;
    }

    Picture picture;
    // The source is open only inside decode(); the decoded pixels live only until they are imported.
    if (!picture.ok() || !import_picture(decode(image_path), picture.get())) {
        return std::nullopt;
    }

    if (output_dir) {
        fs::create_directories(*output_dir, error);
        if (error) {
            return std::nullopt;
        }
    }
    const fs::path output = output_path_for(image_path, output_dir);
    // A source whose own name is its output name would be replaced by its WebP file, then deleted.
    if (fs::exists(output, error) && fs::equivalent(output, image_path, error)) {
        return std::nullopt;
    }
    std::optional<WrittenOutput> written = encode_to(picture.get(), quality, output);
    if (!written) {
        return std::nullopt;
    }
    return Conversion{original_size, std::move(*written)};
}

}  // namespace

bool is_supported_image(const fs::path& path) {
    const Name name = path.filename().native();
    const std::size_t dot = suffix_start(name);
    if (dot == Name::npos) {
        return false;
    }
    return std::any_of(std::begin(SUPPORTED_EXTENSIONS), std::end(SUPPORTED_EXTENSIONS),
                       [&](std::string_view extension) { return equals_ignoring_case(name, dot, extension); });
}

std::tuple<bool, std::uintmax_t, std::uintmax_t> convert_image_to_webp(const fs::path& image_path, int quality,
                                                                       bool keep_original,
                                                                       const std::optional<fs::path>& output_dir) {
    const std::optional<Conversion> conversion = convert_keeping_source(image_path, quality, output_dir);
    if (!conversion || (!keep_original && remove_source(image_path, conversion->output) == Removal::failed)) {
        return {false, 0, 0};
    }
    return {true, conversion->original_size, conversion->output.size};
}

// Sources are deleted only after the last conversion: by then every output file of the run is written, and
// a source whose output was replaced by a later one is known and kept, whatever the file system takes for
// one name (case, Unicode forms, two spellings of one folder).
PhotoToWebPResult convert_paths_to_webp(const std::vector<fs::path>& paths, int quality, bool keep_original,
                                        const std::optional<fs::path>& output_dir) {
    std::vector<std::optional<Conversion>> conversions(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (is_supported_image(paths[i])) {
            conversions[i] = convert_keeping_source(paths[i], quality, output_dir);
        }
    }
    if (!keep_original) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (conversions[i] && remove_source(paths[i], conversions[i]->output) == Removal::failed) {
                conversions[i].reset();
            }
        }
    }
    PhotoToWebPResult result;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (conversions[i]) {
            result.converted.push_back(paths[i]);
            result.total_original_size += conversions[i]->original_size;
            result.total_new_size += conversions[i]->output.size;
        } else {
            result.skipped.push_back(paths[i]);
        }
    }
    return result;
}

}  // namespace tarvelo::phototowebp
