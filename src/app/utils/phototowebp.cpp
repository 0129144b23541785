#include "app/utils/phototowebp.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <webp/encode.h>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>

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
    const QByteArray head = file.peek(10);
    QImageReader::setAllocationLimit(max_picture_megabytes);
    QImageReader reader(&file);
    reader.setAutoTransform(true);  // the EXIF or TIFF orientation: no metadata travels, so it goes on the pixels
    // A header that declares more than WebP can hold is refused before any pixel memory is asked for.
    const QSize declared = reader.size();
    if (declared.width() > max_side || declared.height() > max_side) {
        return {};
    }
    if (const QSize screen = gif_screen(head);
        reader.format() == "gif" && (screen.width() > max_side || screen.height() > max_side)) {
        return {};
    }
    // read() takes the current frame or page, which is the first one: nothing else is wanted. The decoder
    // fills a blank image of the right size and format instead of making its own.
    QImage image = blank_image(declared, reader.imageFormat());
    if (!reader.read(&image) || image.isNull()) {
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

int write_to_pending(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
    return static_cast<output_file::PendingFile*>(picture->custom_ptr)->write(data, size) ? 1 : 0;
}

// Encodes with the quality given and method 6, every other setting at libwebp's default, and puts the
// file in place only once it is complete and on disk. WebPEncode refuses a quality outside 0 to 100.
bool encode_to(WebPPicture& picture, int quality, const fs::path& output) {
    WebPConfig config;
    if (WebPConfigInit(&config) == 0) {
        return false;
    }
    config.quality = static_cast<float>(quality);
    config.method = 6;
    auto pending = output_file::PendingFile::create(output);
    if (!pending) {
        return false;
    }
    picture.writer = write_to_pending;
    picture.custom_ptr = &*pending;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    picture.writer = nullptr;
    picture.custom_ptr = nullptr;
    return encoded && pending->commit().has_value();
}

// The folder part of an output file's identity, resolved so that two spellings of one folder meet.
fs::path resolved_folder(const fs::path& folder) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, error);
    if (error) {
        resolved = fs::absolute(folder, error).lexically_normal();
    }
    return resolved;
}

// Which sources of a run are overwritten later in the same run: their output file is written again by a
// later source, so deleting them would lose their image.
std::vector<bool> replaced_later(const std::vector<fs::path>& paths, const std::optional<fs::path>& output_dir) {
    std::vector<bool> replaced(paths.size(), false);
    std::unordered_map<Name, fs::path> folders;
    std::unordered_set<Name> later_outputs;
    for (std::size_t i = paths.size(); i-- > 0;) {
        const fs::path& source = paths[i];
        if (!is_supported_image(source)) {
            continue;
        }
        const fs::path folder = output_dir ? *output_dir : source.parent_path();
        auto [known, fresh] = folders.try_emplace(folder.native());
        if (fresh) {
            known->second = resolved_folder(folder);
        }
        Name key = (known->second / webp_name(source)).native();
#ifdef _WIN32
        std::transform(key.begin(), key.end(), key.begin(), [](Char c) { return ascii_lower(c); });
#endif
        replaced[i] = !later_outputs.insert(std::move(key)).second;
    }
    return replaced;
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
    constexpr std::tuple<bool, std::uintmax_t, std::uintmax_t> failure{false, 0, 0};
    std::error_code error;
    const std::uintmax_t original_size = fs::file_size(image_path, error);
    if (error) {
        return failure;
    }

    Picture picture;
    // The source is open only inside decode(); the decoded pixels live only until they are imported.
    if (!picture.ok() || !import_picture(decode(image_path), picture.get())) {
        return failure;
    }

    if (output_dir) {
        fs::create_directories(*output_dir, error);
        if (error) {
            return failure;
        }
    }
    const fs::path output = output_path_for(image_path, output_dir);
    // A source whose own name is its output name would be replaced by its WebP file, then deleted.
    if (fs::exists(output, error) && fs::equivalent(output, image_path, error)) {
        return failure;
    }
    if (!encode_to(picture.get(), quality, output)) {
        return failure;
    }

    const std::uintmax_t new_size = fs::file_size(output, error);
    if (error) {
        return failure;
    }
    if (!keep_original) {
        // The rename that put the WebP file in place must reach the disk before its source goes.
        if (!output_file::sync_folder(output.parent_path())) {
            return failure;
        }
        fs::remove(image_path, error);  // already gone counts as deleted
        if (error) {
            return failure;
        }
    }
    return {true, original_size, new_size};
}

PhotoToWebPResult convert_paths_to_webp(const std::vector<fs::path>& paths, int quality, bool keep_original,
                                        const std::optional<fs::path>& output_dir) {
    PhotoToWebPResult result;
    const std::vector<bool> replaced =
        keep_original ? std::vector<bool>(paths.size(), false) : replaced_later(paths, output_dir);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const fs::path& path = paths[i];
        if (!is_supported_image(path)) {
            result.skipped.push_back(path);
            continue;
        }
        const auto [converted, original_size, new_size] =
            convert_image_to_webp(path, quality, keep_original || replaced[i], output_dir);
        if (converted) {
            result.converted.push_back(path);
            result.total_original_size += original_size;
            result.total_new_size += new_size;
        } else {
            result.skipped.push_back(path);
        }
    }
    return result;
}

}  // namespace tarvelo::phototowebp
