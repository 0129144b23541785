// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/phototowebp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <webp/encode.h>

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QString>

#include "app/utils/fs/file_tree.h"
#include "app/utils/fs/output_file.h"
#include "app/utils/fs/path_list.h"
#include "app/utils/phototowebp/decoder_messages.h"
#include "app/utils/phototowebp/image_completeness.h"
#include "app/utils/phototowebp/image_header.h"
#include "app/utils/phototowebp/phototowebp_deletions_p.h"
#include "app/utils/phototowebp/phototowebp_p.h"
#include "app/utils/phototowebp/picture_metadata.h"
#include "app/utils/phototowebp/pixel_memory.h"
#include "app/utils/phototowebp/source_device.h"
#include "app/utils/phototowebp/webp_animation.h"
#include "app/utils/phototowebp/webp_metadata.h"

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;

// The largest picture WebP holds, and the decoder's allocation limit in megabytes that lets such a
// picture through as 32-bit pixels (Qt's own default of 128 MB refuses ordinary 48-megapixel photos).
constexpr int max_side = WEBP_MAX_DIMENSION;
constexpr int max_picture_megabytes = static_cast<int>((std::uint64_t{max_side} * max_side * 4 + (1U << 20) - 1) >> 20);

fs::path output_path_for(const fs::path& source, const std::optional<fs::path>& output_dir) {
    return (output_dir ? *output_dir : source.parent_path()) / _webp_name(source);
}

// A source file is read whole into memory once; a larger one is refused (no WebP picture needs so much).
constexpr std::uintmax_t largest_source = std::uintmax_t{2} << 30;

// How much of a source is looked at before the rest is read: its signature and, in ordinary files of the five
// formats, the header that declares the picture's size.
constexpr std::size_t head_bytes = 64 * 1024;

bool fits_in_webp(QSize size) {
    return size.width() <= max_side && size.height() <= max_side;
}

// Why a source's first bytes refuse it, if they do: none of the five formats by its own signature, or a side
// declared longer than WebP holds where the header lies within them. A file refused here costs no more than
// these bytes; the whole file is judged again once read.
std::optional<SkipReason> head_refusal(std::string_view head) {
    const auto format = image_completeness::format_of(
        QByteArray::fromRawData(head.data(), static_cast<qsizetype>(std::min<std::size_t>(head.size(), 16))));
    if (!format) {
        return SkipReason::not_a_picture;
    }
    const auto declared = image_header::declared_size(head, *format);
    if (declared && (declared->width > max_side || declared->height > max_side)) {
        return SkipReason::too_large;
    }
    return std::nullopt;
}

// A decoded source: its first frame or page, upright, as 32-bit pixels that libwebp imports without another
// copy (Qt's ARGB32 and RGB32 hold B, G, R, A bytes on little-endian machines), or an animated GIF already
// encoded whole; its metadata; and whether it holds pictures that the WebP file does not (pages, frames).
struct Decoded {
    SkipReason failure = SkipReason::damaged;  // why there is neither picture nor animation, when there is none
    QImage picture;
    std::optional<webp_animation::AnimatedFile> animation;
    picture_metadata::PictureMetadata metadata;
    bool more_pictures = false;
};

// Where a decode reads a source from: its bytes, read whole into memory, or the open file itself, which an
// animated GIF is read from frame by frame, so that neither the whole source nor a copy of it is ever held.
class SourceReading {
public:
    explicit SourceReading(const std::string& bytes) : bytes_(&bytes) {}
    explicit SourceReading(const file_tree::OpenedFile& file) : file_(&file) {}

    // A device over the source from its first byte, with a position of its own; nothing when it cannot open.
    std::unique_ptr<QIODevice> open() const {
        if (file_ != nullptr) {
            auto device = std::make_unique<source_device::SourceDevice>(*file_);
            return device->isOpen() ? std::move(device) : nullptr;
        }
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(QByteArray::fromRawData(bytes_->data(), static_cast<qsizetype>(bytes_->size())));
        return buffer->open(QIODevice::ReadOnly) ? std::move(buffer) : nullptr;
    }

    // What travels with the picture. Only a GIF's metadata is read from the file itself; any other source read so
    // keeps its original, which is never the case as the converter reads sources.
    picture_metadata::PictureMetadata metadata(image_completeness::ImageFormat format,
                                               const picture_metadata::Decoder& decoder) const {
        if (bytes_ != nullptr) {
            return picture_metadata::metadata_of(*bytes_, format, decoder);
        }
        const auto device = format == image_completeness::ImageFormat::gif ? open() : nullptr;
        if (!device) {
            picture_metadata::PictureMetadata kept;
            kept.all_carried = false;
            return kept;
        }
        return picture_metadata::gif_metadata_of(*device);
    }

private:
    const std::string* bytes_ = nullptr;
    const file_tree::OpenedFile* file_ = nullptr;
};

// How many pictures the reader finds in a source. A reader of its own, from the start: Qt's TIFF reader
// counts from the device's position, which a read has moved.
int picture_count(const SourceReading& source, image_completeness::ImageFormat format) {
    const auto file = source.open();
    if (!file) {
        return 0;
    }
    QImageReader reader(file.get(), image_completeness::reader_name(format));
    reader.setAutoDetectImageFormat(false);
    return reader.imageCount();
}

// The most pixels that decoding a GIF may paint: 600 frames of 1920x1080, beyond any real animation. Qt's
// reader paints each frame on the whole logical screen, so a small file of many one-pixel frames on a large
// screen would otherwise hold the run for many minutes.
constexpr std::uint64_t most_gif_pixels = std::uint64_t{600} * 1920 * 1080;

// Null picture and no animation on any failure, with its reason.
// The completeness check and the decoder read the same bytes, read from the file once, or from one open file
// that is known afterwards to have kept them: a file that changes or fails meanwhile cannot give them two
// different images.
Decoded decode(const SourceReading& source, int quality) {
    const std::unique_ptr<QIODevice> device = source.open();
    if (!device) {
        return {};
    }
    QIODevice& file = *device;
    // Only the five formats, known by their own signatures, and only a file that holds its whole first image.
    const QByteArray head = file.peek(10);
    const std::optional<image_completeness::ImageFormat> format = image_completeness::format_of(head);
    if (!format || !image_completeness::first_image_is_complete(file, *format) || !file.seek(0)) {
        return {};
    }
    // A GIF's later frames become frames of the WebP file: all of them must be whole too.
    const bool gif = *format == image_completeness::ImageFormat::gif;
    const auto gif_images = gif ? image_completeness::gif_whole_images(file) : std::nullopt;
    if (gif && (!gif_images || !file.seek(0))) {
        return {};
    }
    if (gif_images && gif_images->decoded_pixels > most_gif_pixels) {
        Decoded refused;
        refused.failure = SkipReason::too_large;
        return refused;
    }
    const decoder_messages::QuietDecoders quiet;
    QImageReader::setAllocationLimit(max_picture_megabytes);
    QImageReader reader(&file, image_completeness::reader_name(*format));
    reader.setAutoDetectImageFormat(false);  // no other reader gets to try the bytes
    reader.setAutoTransform(true);           // the EXIF or TIFF orientation goes on the pixels; EXIF then says upright
    // A header that declares more than WebP can hold is refused before any pixel memory is asked for (a GIF's
    // logical screen, which Qt paints whole, was judged with the file's head).
    const QSize declared = reader.size();
    if (!fits_in_webp(declared)) {
        return {};
    }
    // read() takes the current frame or page, which is the first one. The decoder fills a blank image of the
    // right size and format instead of making its own; but Qt's GIF reader paints on a canvas of its own, which
    // it hands over in place of any image given.
    QImage image = gif ? QImage() : pixel_memory::blank_image(declared, reader.imageFormat());
    if (!reader.read(&image) || image.isNull() || quiet.decoder_failed()) {
        return {};
    }
    Decoded decoded;
    const QByteArray profile = image.colorSpace().iccProfile();
    decoded.metadata = source.metadata(
        *format, {std::string_view(profile.constData(), static_cast<std::size_t>(profile.size())),
                  quiet.profile_refused(), reader.transformation() != QImageIOHandler::TransformationNone});
    // Counting a TIFF's pages walks its directories: one that libtiff finds damaged may hide more pages.
    const int pictures = picture_count(source, *format);
    decoded.more_pictures = pictures > 1 || quiet.decoder_failed();
    if (const int gif_frames = gif_images ? gif_images->images : 0; gif && (pictures > 1 || gif_frames > 1)) {
        // Every frame that the completeness check saw, and no other.
        if (pictures != gif_frames) {
            return {};
        }
        decoded.animation = webp_animation::encode(reader, std::move(image), pictures, quality);
        decoded.more_pictures = false;
        if (!decoded.animation || quiet.decoder_failed()) {
            return {};
        }
        return decoded;
    }
    const bool alpha = image.hasAlphaChannel();
    if constexpr (std::endian::native == std::endian::little) {
        image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    } else {
        image.convertTo(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    }
    decoded.picture = std::move(image);
    return decoded;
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

// Rows converted at a time: even, so that no 2x2 block of the half-size chroma planes straddles two bands.
constexpr int band_rows = 64;

// Packs `rows` rows of 4-byte pixels, in place, into rows of 3-byte ones that follow each other without a gap,
// keeping each pixel's first three bytes (blue, green, red where Qt's 32-bit pixels lie little-endian; red,
// green, blue in the byte order used elsewhere). Each pixel is moved whole and its fourth byte then written over
// by the next one; a pixel never lands past where it was read from, so none is written over before it is read.
void pack_band_in_place(std::uint8_t* first, std::size_t stride, std::size_t width, int rows) {
    std::uint8_t* packed = first;
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* pixel = first + static_cast<std::size_t>(row) * stride;
        for (std::size_t x = 0; x < width; ++x, pixel += 4, packed += 3) {
            std::memmove(packed, pixel, 4);
        }
    }
}

// Moves the pixels into a picture in libwebp's own planes, band by band, each band converted by libwebp's
// own import (so the planes are exactly those of one import of the whole image) and its decoded rows then
// given back: the decoded image and the picture are never both whole in memory. Qt's JPEG and PNG readers
// hand over 32-bit pixels whatever image they are given to fill; libwebp converts 3-byte pixels with its vector
// code and 4-byte ones a pixel at a time, so each band of an opaque picture is first packed to 3 bytes a pixel in
// its own rows (61 M instructions saved on a 5-megapixel photo, where packing 24 megapixels into a buffer of
// their own cost more than it saved, and held them twice).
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
    // bits(), not constBits(): the pixels must be this image's alone before they are packed and their pages
    // given back.
    std::uint8_t* const pixels = image.bits();
    const auto width = static_cast<std::size_t>(picture.width);
    const std::size_t chroma_width = (width + 1) / 2;
    for (int top = 0; top < picture.height; top += band_rows) {
        const int rows = std::min(band_rows, picture.height - top);
        std::uint8_t* const first = pixels + static_cast<std::size_t>(top) * stride;
        Picture band;
        if (!band.ok()) {
            return false;
        }
        band.get().width = picture.width;
        band.get().height = rows;
        int imported = 0;
        const auto packed_stride = static_cast<int>(width * 3);
        if (!alpha) {
            pack_band_in_place(first, stride, width, rows);
        }
        if constexpr (std::endian::native == std::endian::little) {
            imported = alpha ? WebPPictureImportBGRA(&band.get(), first, static_cast<int>(stride))
                             : WebPPictureImportBGR(&band.get(), first, packed_stride);
        } else {
            imported = alpha ? WebPPictureImportRGBA(&band.get(), first, static_cast<int>(stride))
                             : WebPPictureImportRGB(&band.get(), first, packed_stride);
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
        pixel_memory::release_pages(first, first + static_cast<std::size_t>(rows) * stride);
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

// Puts a whole WebP file, with the source's metadata added, in place once it is complete and on disk.
std::optional<WrittenOutput> write_to(std::string_view webp, const picture_metadata::PictureMetadata& metadata,
                                      const file_tree::FileAttributes& attributes, file_tree::Folder folder,
                                      const fs::path& output) {
    std::optional<std::string> with_metadata;
    if (!metadata.empty()) {
        with_metadata = webp_metadata::with_metadata(webp, metadata);
        if (!with_metadata) {
            return std::nullopt;
        }
        webp = *with_metadata;
    }
    auto pending = output_file::PendingFile::create(std::move(folder), output);
    if (!pending) {
        return std::nullopt;
    }
    pending->carry(attributes);
    if (!pending->write(webp.data(), webp.size())) {
        return std::nullopt;
    }
    const std::optional<file_tree::FileIdentity> identity = pending->commit();
    if (!identity) {
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(webp.data());
    return WrittenOutput{output, *identity, webp.size(), fnv(data, webp.size(), fnv_basis), pending->carried_all()};
}

// Encodes with the quality given and method 6, every other setting at libwebp's default, and puts the
// file in place only once it is complete and on disk. WebPEncode refuses a quality outside 0 to 100.
// Without metadata the encoder writes straight to the file; with it, the picture is encoded in memory first
// and its chunks put around it.
std::optional<WrittenOutput> encode_to(WebPPicture& picture, int quality,
                                       const picture_metadata::PictureMetadata& metadata,
                                       const file_tree::FileAttributes& attributes, file_tree::Folder folder,
                                       const fs::path& output) {
    WebPConfig config;
    if (WebPConfigInit(&config) == 0) {
        return std::nullopt;
    }
    config.quality = static_cast<float>(quality);
    config.method = 6;
    if (!metadata.empty()) {
        WebPMemoryWriter memory;
        WebPMemoryWriterInit(&memory);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &memory;
        const bool encoded = WebPEncode(&config, &picture) != 0;
        picture.writer = nullptr;
        picture.custom_ptr = nullptr;
        std::optional<WrittenOutput> written;
        if (encoded) {
            written = write_to(std::string_view(reinterpret_cast<const char*>(memory.mem), memory.size), metadata,
                               attributes, std::move(folder), output);
        }
        WebPMemoryWriterClear(&memory);
        return written;
    }
    auto pending = output_file::PendingFile::create(std::move(folder), output);
    if (!pending) {
        return std::nullopt;
    }
    pending->carry(attributes);
    OutputStream stream{&*pending};
    picture.writer = write_to_pending;
    picture.custom_ptr = &stream;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    picture.writer = nullptr;
    picture.custom_ptr = nullptr;
    if (!encoded) {
        return std::nullopt;
    }
    const std::optional<file_tree::FileIdentity> identity = pending->commit();
    if (!identity) {
        return std::nullopt;
    }
    return WrittenOutput{output, *identity, stream.size, stream.digest, pending->carried_all()};
}

// The folders that a run has written into, each cleared of what killed runs left there before its first file.
class OutputFolders {
public:
    void prepare(const file_tree::Folder& folder, const file_tree::EntryStatus& status) {
        if (prepared_.insert(status.identity).second) {
            output_file::remove_leftovers(folder);
        }
    }

private:
    std::set<file_tree::FileIdentity> prepared_;
};

// Why a source that could not be read whole was not: gone, no file, too large, or unreadable.
SkipReason why_unread(const file_tree::Folder& folder, const fs::path& source) {
    const auto status = folder.status(source.filename().native());
    if (!status) {
        return SkipReason::changed;
    }
    if (status->kind != file_tree::EntryKind::file) {
        return SkipReason::not_a_picture;
    }
    return status->size > largest_source ? SkipReason::too_large : SkipReason::unreadable;
}

// One source converted and its WebP file in place; the source itself is left untouched. On failure, `why`
// says why.
std::optional<Conversion> convert_keeping_source(const fs::path& image_path, int quality,
                                                 const std::optional<fs::path>& output_dir,
                                                 const std::optional<fs::path>& within, OutputFolders& folders,
                                                 SkipReason& why) {
    Picture picture;
    file_tree::FolderOpening source_folder = file_tree::open_holding(image_path, within);
    const auto source_folder_status = source_folder.folder ? source_folder.folder->status() : std::nullopt;
    if (!picture.ok() || !source_folder_status) {
        why = SkipReason::changed;  // its path no longer leads to it in the picked tree
        return std::nullopt;
    }
    file_tree::EntryStatus source;
    std::optional<webp_animation::AnimatedFile> animation;
    picture_metadata::PictureMetadata metadata;
    file_tree::FileAttributes attributes;
    bool more_pictures = false;
    {
        // The source's bytes live only until they are decoded, the decoded pixels only until they are imported. A
        // GIF's bytes are never held whole: its frames are read from the open file one at a time as they are
        // encoded.
        const auto opened = source_folder.folder->open_file(image_path.filename().native(), largest_source);
        std::string bytes;
        std::optional<SkipReason> refusal;
        bool read = false;
        if (opened) {
            // The head first: a file that it refuses costs no more than that.
            bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(opened->status().size, head_bytes)));
            read = opened->read_at(0, bytes.data(), bytes.size());
            refusal = read ? head_refusal(bytes) : std::nullopt;
        }
        if (!read || refusal) {
            why = refusal ? *refusal : why_unread(*source_folder.folder, image_path);
            return std::nullopt;
        }
        const bool streamed = image_completeness::format_of(QByteArray::fromRawData(
                                  bytes.data(), static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), 16)))) ==
                              image_completeness::ImageFormat::gif;
        // What was read of the open file is its bytes only when it is still as opened after the last read.
        std::optional<file_tree::EntryStatus> as_read;
        if (!streamed) {
            const std::size_t head_length = bytes.size();
            bytes.resize(static_cast<std::size_t>(opened->status().size));
            read = opened->read_at(head_length, bytes.data() + head_length, bytes.size() - head_length);
            as_read = read ? opened->still_as_opened() : std::nullopt;
        }
        Decoded decoded;
        if (!streamed && as_read) {
            decoded = decode(SourceReading(bytes), quality);
        } else if (streamed) {
            decoded = decode(SourceReading(*opened), quality);
            as_read = opened->still_as_opened();
        }
        if (!as_read) {
            why = why_unread(*source_folder.folder, image_path);
            return std::nullopt;
        }
        if (!decoded.animation && !import_picture(std::move(decoded.picture), picture.get())) {
            why = decoded.failure;
            return std::nullopt;
        }
        source = *as_read;
        attributes = opened->attributes();
        animation = std::move(decoded.animation);
        metadata = std::move(decoded.metadata);
        more_pictures = decoded.more_pictures;
    }

    // The WebP file goes into the output folder, or beside its source in the very folder it was read in.
    why = SkipReason::not_written;
    std::optional<file_tree::Folder> output_folder;
    if (!output_dir) {
        output_folder = std::move(source_folder.folder);
    } else if (file_tree::create_folders(*output_dir)) {
        output_folder = file_tree::Folder::open(*output_dir).folder;
    }
    const auto output_folder_status = output_folder ? output_folder->status() : std::nullopt;
    if (!output_folder_status) {
        return std::nullopt;
    }
    const fs::path output = output_path_for(image_path, output_dir);
    // A source whose own name is its output name (another spelling of the same file) would be replaced by its
    // WebP file, then deleted. Where the file system tells no file apart, the names tell.
    if (const auto there = output_folder->status(output.filename().native());
        there && (there->identity.known() && source.identity.known() ? there->identity == source.identity
                                                                     : folded(output) == folded(image_path))) {
        return std::nullopt;
    }
    folders.prepare(*output_folder, *output_folder_status);
    std::optional<WrittenOutput> written =
        animation ? write_to(animation->bytes(), metadata, attributes, std::move(*output_folder), output)
                  : encode_to(picture.get(), quality, metadata, attributes, std::move(*output_folder), output);
    if (!written) {
        return std::nullopt;
    }
    std::optional<SkipReason> not_whole;
    if (more_pictures) {
        not_whole = SkipReason::several_pictures;
    } else if (!metadata.all_carried) {
        not_whole = SkipReason::metadata;
    } else if (!written->holds_attributes) {
        not_whole = SkipReason::attributes;
    }
    return Conversion{source, source_folder_status->identity, std::move(*written), not_whole};
}

// Sources are deleted only after the last conversion: by then every output file of the run is written, and
// the sources that wrote one output file between them are known and kept, whatever the file system takes for
// one name (case, Unicode forms, two spellings of one folder). `path_at` builds the path of the source at an index,
// so that sources kept in one buffer cost a std::filesystem::path only while each is worked on.
PhotoToWebPResult convert_all(std::size_t count, const std::function<fs::path(std::size_t)>& path_at, int quality,
                              bool keep_original, const std::optional<fs::path>& output_dir,
                              const std::optional<fs::path>& within, bool every_folder_listed,
                              const Progress& progress) {
    OutputFolders folders;
    std::vector<std::optional<Conversion>> conversions(count);
    std::vector<SkipReason> reasons(count, SkipReason::extension);
    // A source counts as handled once its WebP file is written or refused; the deletions that follow are quick.
    // A run told to stop stops between two sources, so that no file of its own is left half written, and deletes
    // nothing: the sources that it did not reach are skipped, their WebP files not written.
    const auto go_on = [&progress, count](std::size_t handled) { return !progress || progress(handled, count); };
    bool stopped = !go_on(0);
    for (std::size_t i = 0; i < count; ++i) {
        if (stopped) {
            reasons[i] = SkipReason::not_written;
            continue;
        }
        const fs::path path = path_at(i);
        if (is_supported_image(path)) {
            reasons[i] = SkipReason::not_a_picture;
            conversions[i] = convert_keeping_source(path, quality, output_dir, within, folders, reasons[i]);
        }
        stopped = !go_on(i + 1);
    }
    if (!keep_original && !stopped) {
        std::vector<std::optional<fs::path>> failed_outputs(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (conversions[i]) {
                continue;
            }
            if (const fs::path path = path_at(i); is_supported_image(path)) {
                failed_outputs[i] = output_path_for(path, output_dir);
            }
        }
        const std::vector<std::optional<SkipReason>> kept = kept_back(conversions, failed_outputs);
        for (std::size_t i = 0; i < count; ++i) {
            if (!conversions[i]) {
                continue;
            }
            // A source that its WebP file does not hold whole stays, as one that cannot be deleted does.
            std::optional<SkipReason> stays = conversions[i]->not_whole ? conversions[i]->not_whole : kept[i];
            if (!stays && output_dir && !every_folder_listed) {
                stays = SkipReason::unlisted_folder;
            }
            if (!stays) {
                stays = remove_source(path_at(i), *conversions[i], within);
            }
            if (stays) {
                conversions[i].reset();
                reasons[i] = *stays;
            }
        }
    }
    PhotoToWebPResult result;
    for (std::size_t i = 0; i < count; ++i) {
        if (conversions[i]) {
            result.converted.push_back(path_at(i));
            result.total_original_size += conversions[i]->source.size;
            result.total_new_size += conversions[i]->output.size;
        } else {
            result.skipped.push_back(path_at(i));
            result.skip_reasons.push_back(reasons[i]);
        }
    }
    return result;
}

}  // namespace

std::tuple<bool, std::uintmax_t, std::uintmax_t> convert_image_to_webp(const fs::path& image_path, int quality,
                                                                       bool keep_original,
                                                                       const std::optional<fs::path>& output_dir) {
    OutputFolders folders;
    SkipReason why = SkipReason::not_a_picture;
    std::vector<std::optional<Conversion>> conversion(1);
    conversion[0] = convert_keeping_source(image_path, quality, output_dir, std::nullopt, folders, why);
    if (!conversion[0] || (!keep_original && (conversion[0]->not_whole || kept_back(conversion, {})[0] ||
                                              remove_source(image_path, *conversion[0], std::nullopt)))) {
        return {false, 0, 0};
    }
    return {true, conversion[0]->source.size, conversion[0]->output.size};
}

PhotoToWebPResult convert_paths_to_webp(const std::vector<fs::path>& paths, int quality, bool keep_original,
                                        const std::optional<fs::path>& output_dir, const Progress& progress) {
    return convert_all(
        paths.size(), [&paths](std::size_t i) { return paths[i]; }, quality, keep_original, output_dir, std::nullopt,
        true, progress);
}

PhotoToWebPResult convert_paths_to_webp(const std::vector<fs::path>& paths, int quality, bool keep_original,
                                        const std::optional<fs::path>& output_dir, const fs::path& within,
                                        bool every_folder_listed, const Progress& progress) {
    return convert_all(
        paths.size(), [&paths](std::size_t i) { return paths[i]; }, quality, keep_original, output_dir, within,
        every_folder_listed, progress);
}

PhotoToWebPResult convert_paths_to_webp(const file_tree::PathList& paths, int quality, bool keep_original,
                                        const std::optional<fs::path>& output_dir, const fs::path& within,
                                        bool every_folder_listed, const Progress& progress) {
    return convert_all(
        paths.size(), [&paths](std::size_t i) { return paths.path(i); }, quality, keep_original, output_dir, within,
        every_folder_listed, progress);
}

}  // namespace tarvelo::phototowebp
