// SPDX-License-Identifier: GPL-3.0-or-later
#include "random/case_kinds.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <QImage>
#include <QImageReader>

#include "app/utils/phototowebp.h"
#include "support/image_fixtures.h"
#include "support/loop_volume.h"
#include "support/random_tree.h"
#include "support/temp_folder.h"
#include "support/test_mount.h"
#include "support/webp_output.h"

namespace tarvelo::random_tests {

using namespace test_support;  // the generated trees and their snapshots
namespace {

namespace fs = std::filesystem;
using test_support::Rgba;

// A WebP file holds its source's picture when its PSNR against the decoded source reaches this bound, or
// comes within MARGIN_DB of what libwebp itself reaches on that picture (a noisy picture, as flipped bytes
// can make, codes worse than the smooth ones generated here).
constexpr double MIN_PSNR = 28.0;
constexpr double MARGIN_DB = 3.0;
constexpr int QUALITY = 80;

// Image plugins print to the console about damaged files (their own messages and the libraries'): send
// the standard error to nothing while a case runs, or the run's report drowns.
class QuietConsole {
public:
    QuietConsole() : saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(nothing, STDERR_FILENO);
        close(nothing);
    }
    ~QuietConsole() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    int saved_;
};

enum class Damage { none, cut_third, cut_two_thirds, flipped, foreign, cut_in_later_frame, noted };

struct Source {
    std::string path;  // relative to the home
    std::string bytes;
    Damage damage = Damage::none;
};

struct ConverterCase {
    std::vector<Source> sources;
    std::optional<std::string> output_dir;
    bool keep_original = false;
    bool exfat = false;  // on a case-insensitive exFAT volume, when one can be mounted
};

std::vector<Rgba> smooth_pixels(Rng& rng, int width, int height) {
    // Gradients that never wrap around: no sharp edge for the lossy coder to blur.
    const int r0 = static_cast<int>(pick(rng, 0, 159));
    const int g0 = static_cast<int>(pick(rng, 0, 159));
    const int b0 = static_cast<int>(pick(rng, 0, 159));
    std::vector<Rgba> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back({static_cast<std::uint8_t>(r0 + x * 4), static_cast<std::uint8_t>(g0 + y * 4),
                              static_cast<std::uint8_t>(b0 + (x + y) * 2), 255});
        }
    }
    return pixels;
}

// One image file of a random kind: its bytes and the extension it is written under.
std::pair<std::string, std::string> image_file(Rng& rng) {
    const int width = static_cast<int>(pick(rng, 1, 24));
    const int height = static_cast<int>(pick(rng, 1, 24));
    const auto pixels = smooth_pixels(rng, width, height);
    switch (pick(rng, 0, 7)) {
        case 0:
            return {test_support::encoded_picture(width, height, pixels, "BMP"), ".bmp"};
        case 1:
            return {test_support::encoded_picture(width, height, pixels, "JPG"), chance(rng, 50) ? ".jpg" : ".jpeg"};
        case 2:
            return {test_support::jpeg_with_orientation(width, height, pixels, static_cast<int>(pick(rng, 1, 8))),
                    ".jpg"};
        case 3:
            return {test_support::encoded_picture(width, height, pixels, "PNG"), ".png"};
        case 4:
            return {test_support::encoded_picture(width, height, pixels, "TIFF"), ".tiff"};
        case 5:
            return {test_support::tiff_bytes({{width, height, pixels, static_cast<int>(pick(rng, 0, 8))}}), ".tiff"};
        case 6: {
            // Neighbouring colours: a palette picture with hard edges of low contrast, which the lossy coder keeps.
            const auto base = static_cast<std::uint8_t>(pick(rng, 40, 200));
            const std::vector<Rgba> palette = {{base, base, base, 255},
                                               {static_cast<std::uint8_t>(base + 20), base, base, 255},
                                               {base, static_cast<std::uint8_t>(base + 20), base, 255},
                                               {base, base, static_cast<std::uint8_t>(base + 20), 255}};
            test_support::GifFrame frame;
            for (int i = 0; i < width * height; ++i) {
                frame.indices.push_back(static_cast<std::uint8_t>((i / width / 4 + i % width / 4) % 4));
            }
            return {test_support::gif_bytes(width, height, palette, {frame}), ".gif"};
        }
        default: {
            std::string indices;
            for (int i = 0; i < width * height; ++i) {
                indices.push_back(static_cast<char>((i % width / 3) % 3));
            }
            return {test_support::png_bytes(width, height, 3, 8, indices,
                                            std::string("\x60\x70\x80\x70\x60\x70\x80\x80\x60", 9)),
                    ".png"};
        }
    }
}

// An animated GIF of two to four frames, a later one sometimes with a palette of its own, cut inside the header
// of a frame after the first: its first picture is whole, and Qt's reader takes the file for a still.
std::string gif_cut_in_later_frame(Rng& rng) {
    const int width = static_cast<int>(pick(rng, 1, 24));
    const int height = static_cast<int>(pick(rng, 1, 24));
    std::vector<test_support::GifFrame> frames(static_cast<std::size_t>(pick(rng, 2, 4)));
    for (std::size_t f = 0; f < frames.size(); ++f) {
        for (int i = 0; i < width * height; ++i) {
            frames[f].indices.push_back(static_cast<std::uint8_t>((i / width + f) % 4));
        }
    }
    const std::vector<Rgba> palette = {{40, 60, 80, 255}, {60, 40, 80, 255}, {80, 60, 40, 255}, {60, 80, 40, 255}};
    std::string gif = test_support::gif_bytes(width, height, palette, frames);
    if (chance(rng, 50)) {
        gif = test_support::with_local_palette(gif, static_cast<std::size_t>(pick(rng, 1, std::ssize(frames) - 1)),
                                               {palette[3], palette[2], palette[1], palette[0]});
    }
    const std::vector<std::size_t> cuts = test_support::gif_header_cuts(gif);
    return gif.substr(0, cuts[static_cast<std::size_t>(pick(rng, 0, std::ssize(cuts) - 1))]);
}

ConverterCase generate(std::uint64_t seed) {
    Rng rng(seed);
    ConverterCase c;
    c.keep_original = chance(rng, 25);
    c.exfat = chance(rng, 25);
    static const char* folders[] = {"tree", "tree/2023", "tree/2024"};
    static const char* stems[] = {"foto", "Foto", "IMG_0001", "img_0001", "a.b"};
    for (std::int64_t i = pick(rng, 1, 6); i > 0; --i) {
        Source source;
        auto [bytes, extension] = image_file(rng);
        const int roll = static_cast<int>(pick(rng, 0, 99));
        if (roll < 12) {
            source.damage = Damage::cut_third;
            bytes.resize(bytes.size() / 3);
        } else if (roll < 24) {
            source.damage = Damage::cut_two_thirds;
            bytes.resize(bytes.size() * 2 / 3);
        } else if (roll < 34 && !bytes.empty()) {
            source.damage = Damage::flipped;
            for (std::int64_t n = pick(rng, 1, 4); n > 0; --n) {
                bytes[static_cast<std::size_t>(pick(rng, 0, std::ssize(bytes) - 1))] ^=
                    static_cast<char>(pick(rng, 1, 255));
            }
        } else if (roll < 42) {
            source.damage = Damage::foreign;
            static const char* foreign[] = {"P3\n2 1\n255\n255 0 0 0 255 0\n", "\x00\x00\x08\x01\x00",
                                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>",
                                            "just text\n"};
            const auto which = pick(rng, 0, 3);
            bytes = which == 1 ? std::string(foreign[1], 5) : std::string(foreign[which]);
        } else if (roll < 48) {
            source.damage = Damage::cut_in_later_frame;
            bytes = gif_cut_in_later_frame(rng);
            extension = ".gif";
        } else if (roll < 54 && (extension == ".jpg" || extension == ".jpeg" || extension == ".png")) {
            // Whole, with a note that no WebP file holds: converted, and kept.
            source.damage = Damage::noted;
            bytes = extension == ".png" ? test_support::png_with_chunk(bytes, "tEXt", std::string("Comment\0nota", 12))
                                        : test_support::jpeg_with_segment(bytes, 0xFE, "nota");
        }
        if (chance(rng, 20)) {
            for (char& ch : extension) {
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
        }
        source.path = std::string(folders[pick(rng, 0, 2)]) + "/" + stems[pick(rng, 0, 4)] + extension;
        source.bytes = std::move(bytes);
        bool taken = false;
        for (const Source& other : c.sources) {
            // One file on a volume that ignores case.
            taken = taken || strcasecmp(other.path.c_str(), source.path.c_str()) == 0;
        }
        if (!taken) {
            c.sources.push_back(std::move(source));
        }
    }
    const int out = static_cast<int>(pick(rng, 0, 3));
    if (out == 1) {
        c.output_dir = "tree/webp";
    } else if (out == 2) {
        c.output_dir = "tree";
    } else if (out == 3) {
        c.output_dir = "elsewhere/webp";
    }
    return c;
}

// The picture in a file, as the decoder reads it with its orientation applied, into an image
// filled beforehand with `fill`.
std::optional<QImage> picture(const fs::path& path, unsigned char fill) {
    // From the file, as the engine reads it: a buffer and a file answer a seek past the end differently.
    QImageReader reader(QString::fromStdString(path.string()));
    reader.setAutoTransform(true);
    QImage image;
    if (const QSize size = reader.size(); size.isValid() && reader.imageFormat() != QImage::Format_Invalid) {
        image = QImage(size, reader.imageFormat());
        image.fill(fill);
    }
    if (!reader.read(&image) || image.isNull()) {
        return std::nullopt;
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Where the WebP file keeps an alpha channel, colours are compared as they show over black (the coder
// may change the colour of what is fully transparent) and the alpha too; otherwise the colours alone.
double psnr(const QImage& source, const test_support::WebPContents& webp) {
    double squares = 0;
    const auto shown = [&webp](int colour, int alpha) { return webp.has_alpha ? colour * alpha / 255.0 : colour; };
    for (int y = 0; y < webp.height; ++y) {
        for (int x = 0; x < webp.width; ++x) {
            const QRgb s = source.pixel(x, y);
            const Rgba w = webp.at(x, y);
            const double dr = shown(qRed(s), qAlpha(s)) - shown(w.r, w.a);
            const double dg = shown(qGreen(s), qAlpha(s)) - shown(w.g, w.a);
            const double db = shown(qBlue(s), qAlpha(s)) - shown(w.b, w.a);
            const double da = webp.has_alpha ? qAlpha(s) - w.a : 0;
            squares += dr * dr + dg * dg + db * db + da * da;
        }
    }
    const double mean = squares / (3.0 * webp.width * webp.height);
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

// The PSNR that libwebp reaches on the picture with the converter's settings: its quality, and its slowest and
// best method, as cwebp's -m 6. On a small noisy picture another method can land several dB away, either side.
double libwebp_psnr(const QImage& picture) {
    WebPConfig config;
    WebPPicture input;
    if (WebPConfigInit(&config) == 0 || WebPPictureInit(&input) == 0) {
        return 0;
    }
    config.quality = QUALITY;
    config.method = 6;
    input.width = picture.width();
    input.height = picture.height();
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    input.writer = WebPMemoryWrite;
    input.custom_ptr = &memory;
    const bool encoded =
        WebPPictureImportRGBA(&input, picture.constBits(), static_cast<int>(picture.bytesPerLine())) != 0 &&
        WebPEncode(&config, &input) != 0;
    WebPPictureFree(&input);
    std::uint8_t* coded = memory.mem;
    const std::size_t size = encoded ? memory.size : 0;
    test_support::WebPContents decoded;
    int width = 0;
    int height = 0;
    std::uint8_t* rgba = size == 0 ? nullptr : WebPDecodeRGBA(coded, size, &width, &height);
    WebPFree(coded);
    if (rgba == nullptr) {
        return 0;
    }
    decoded.width = width;
    decoded.height = height;
    decoded.has_alpha = picture.hasAlphaChannel();
    for (int i = 0; i < width * height; ++i) {
        decoded.pixels.push_back({rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]});
    }
    WebPFree(rgba);
    return psnr(picture, decoded);
}

bool listed(const std::vector<fs::path>& paths, const fs::path& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The top folder of a small exFAT volume for the whole run, mounted on first use; none when this process may
// not mount or the tools are missing.
const std::optional<fs::path>& exfat_top() {
    static const test_support::TempFolder work;
    static const test_support::LoopVolume volume(work.path());
    static const std::optional<fs::path> top = volume.mounted() ? std::optional(volume.root()) : std::nullopt;
    return top;
}

// The folder that a case works in: a temporary one, or one on the exFAT volume.
class CaseFolder {
public:
    explicit CaseFolder(bool exfat) {
        if (exfat && exfat_top()) {
            path_ = *exfat_top() / "case";
            fs::create_directory(path_);
        } else {
            temp_.emplace();
            path_ = temp_->path();
        }
    }
    ~CaseFolder() {
        if (!temp_) {
            std::error_code error;
            fs::remove_all(path_, error);
        }
    }
    CaseFolder(const CaseFolder&) = delete;
    CaseFolder& operator=(const CaseFolder&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::optional<test_support::TempFolder> temp_;
    fs::path path_;
};

// Whether a source's bytes give a WebP file, tried alone in a folder of their own: a whole image always does
// (with a note too), a damaged or foreign one never, one with flipped bytes as the decoder finds them.
bool writes_webp(const Source& source) {
    if (source.damage != Damage::flipped) {
        return source.damage == Damage::none || source.damage == Damage::noted;
    }
    const test_support::TempFolder scratch;
    const fs::path path = scratch / fs::path(source.path).filename().string();
    test_support::write_bytes(path, source.bytes);
    return std::get<0>(phototowebp::convert_image_to_webp(path, QUALITY, true));
}

// Whether a source may go once its WebP file is written, tried alone in a folder of their own: the WebP file
// of a whole image of these generators holds all of it (one picture, no metadata it cannot carry), but for its
// note, which keeps it; one with
// flipped bytes as the engine finds it (a flip can make a TIFF's chain of pages unreadable, or a chunk of
// metadata that the WebP file cannot carry, and the source then stays).
bool may_go(const Source& source) {
    if (source.damage != Damage::flipped) {
        return source.damage == Damage::none;
    }
    const test_support::TempFolder scratch;
    const fs::path path = scratch / fs::path(source.path).filename().string();
    test_support::write_bytes(path, source.bytes);
    return std::get<0>(phototowebp::convert_image_to_webp(path, QUALITY, false));
}

// The output file a source's WebP file lands in, as the case's file system names it: on exFAT, names that
// differ in case alone are one.
std::string output_key(const fs::path& source, const std::optional<fs::path>& output_dir, bool ignore_case) {
    std::string key = test_support::webp_output_of(source, output_dir).string();
    if (ignore_case) {
        for (char& ch : key) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
    }
    return key;
}

// Whether the source's WebP file holds the very bytes of a WebP file that two sources wrote in turn (pictures
// alike, of one name): the engine then cannot tell which of them the shared file's last writer was, by identity
// or by contents, and keeps this source too.
bool matches_shared_output(std::size_t source, const std::vector<fs::path>& paths,
                           const std::optional<fs::path>& output_dir, bool ignore_case,
                           std::map<std::string, int>& writers) {
    const std::string own = test_support::read_bytes(test_support::webp_output_of(paths[source], output_dir));
    for (std::size_t i = 0; i < paths.size() && !own.empty(); ++i) {
        if (writers[output_key(paths[i], output_dir, ignore_case)] > 1 &&
            test_support::read_bytes(test_support::webp_output_of(paths[i], output_dir)) == own) {
            return true;
        }
    }
    return false;
}

// The failure of one case, or empty.
std::string run(const ConverterCase& c) {
    const CaseFolder home(c.exfat);
    std::vector<fs::path> paths;
    for (const Source& source : c.sources) {
        test_support::write_bytes(home / source.path, source.bytes);
        paths.push_back(home / source.path);
    }
    // Each source's picture before the run, and whether the decoder leaves part of it as it found it (read
    // into images filled black and white), which marks a damaged file.
    std::vector<std::optional<QImage>> pictures;
    std::vector<bool> incomplete;
    for (const fs::path& path : paths) {
        pictures.push_back(picture(path, 0));
        incomplete.push_back(pictures.back() && picture(path, 0xff) != pictures.back());
    }
    std::optional<fs::path> output_dir;
    if (c.output_dir) {
        output_dir = home / *c.output_dir;
    }
    // What the run must do, foreseen from the sources alone: each source that gives a WebP file counts as
    // converted when the originals stay; when they go, only a source whose WebP file holds all of it and that
    // no other source of the run names too counts as converted and goes, since one file holds one picture.
    const bool ignore_case = c.exfat && exfat_top();
    std::vector<bool> writes;
    std::vector<bool> whole;
    std::map<std::string, int> writers;
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        writes.push_back(writes_webp(c.sources[i]));
        whole.push_back(!c.keep_original && writes.back() && may_go(c.sources[i]));
        // A source that fails now may convert in a later run and replace the file: it counts as well.
        ++writers[output_key(paths[i], output_dir, ignore_case)];
    }
    const auto result = phototowebp::convert_paths_to_webp(paths, QUALITY, c.keep_original, output_dir);
    if (result.converted.size() + result.skipped.size() != paths.size()) {
        return "the result lists " + std::to_string(result.converted.size() + result.skipped.size()) + " paths for " +
               std::to_string(paths.size());
    }
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
        const Source& source = c.sources[i];
        const fs::path& path = paths[i];
        const bool converted = listed(result.converted, path);
        const bool untouched = fs::exists(path) && test_support::read_bytes(path) == source.bytes;
        const bool damaged = source.damage == Damage::cut_third || source.damage == Damage::cut_two_thirds ||
                             source.damage == Damage::cut_in_later_frame;
        if ((damaged || source.damage == Damage::foreign) && converted) {
            return std::string(damaged ? "a damaged source" : "a source of foreign content") +
                   " was converted: " + source.path + (untouched ? " (kept)" : " (deleted)");
        }
        if (incomplete[i] && converted) {
            return "a damaged source (part of its picture missing) was converted: " + source.path;
        }
        const bool alone = writers[output_key(path, output_dir, ignore_case)] == 1 &&
                           !matches_shared_output(i, paths, output_dir, ignore_case, writers);
        const bool goes = !c.keep_original && writes[i] && whole[i] && alone;
        const bool counts = c.keep_original ? writes[i] : goes;
        const std::string sharing = !alone ? " (its WebP file is another source's too)" : "";
        if (converted != counts) {
            return std::string(counts ? "a source that should count as converted was skipped: "
                                      : "a source that should count as skipped was converted: ") +
                   source.path + sharing;
        }
        if (!goes) {
            if (!untouched) {
                return "a source that should stay was changed or deleted: " + source.path + sharing;
            }
            continue;
        }
        if (fs::exists(fs::symlink_status(path))) {
            return "a converted source was not deleted: " + source.path;
        }
        const auto& expected = pictures[i];
        const auto webp = test_support::read_webp(test_support::webp_output_of(path, output_dir));
        if (!expected || !webp) {
            return "a deleted source left no WebP file that holds its picture: " + source.path;
        }
        if (webp->width != expected->width() || webp->height != expected->height()) {
            return "the WebP file of the deleted source " + source.path + " is " + std::to_string(webp->width) + "x" +
                   std::to_string(webp->height) + ", the source " + std::to_string(expected->width()) + "x" +
                   std::to_string(expected->height());
        }
        const double quality = psnr(*expected, *webp);
        const double reachable = libwebp_psnr(*expected);
        if (quality < MIN_PSNR && quality < reachable - MARGIN_DB) {
            return "the WebP file of the deleted source " + source.path + " is another picture (PSNR " +
                   std::to_string(quality) + " dB, libwebp reaches " + std::to_string(reachable) + " dB)";
        }
    }
    return {};
}

std::string describe(const ConverterCase& c) {
    static constexpr const char* damages[] = {"whole",
                                              "cut to a third",
                                              "cut to two thirds",
                                              "bytes flipped",
                                              "foreign content",
                                              "an animated GIF cut in a later frame's header",
                                              "whole, with a note that no WebP file holds"};
    std::string text = std::string(c.exfat ? "  on exFAT, keep_original " : "  keep_original ") +
                       (c.keep_original ? "true" : "false") + ", output folder " +
                       c.output_dir.value_or("(beside each source)") + "\n";
    for (const Source& source : c.sources) {
        text += "  " + source.path + "  " + std::to_string(source.bytes.size()) + " bytes, " +
                damages[static_cast<int>(source.damage)] + "\n";
    }
    return text;
}

}  // namespace

std::string converter_regression_case(std::uint64_t index) {
    const QuietConsole quiet;
    Rng rng(index);
    const auto pixels = smooth_pixels(rng, 9, 7);
    ConverterCase c;
    switch (index) {
        case 0: {
            // A BMP whose pixel data is said to start past the end of the file: read from a file, the picture
            // comes out blank.
            Source source{"tree/offset.bmp", test_support::encoded_picture(9, 7, pixels, "BMP"), Damage::flipped};
            source.bytes[11] = '\x2e';
            c.sources = {source};
            break;
        }
        case 1:
            // On exFAT, one output name for Foto.jpeg in a subfolder and foto.JPG above it.
            c.exfat = true;
            c.output_dir = "tree";
            c.sources = {{"tree/2023/Foto.jpeg", test_support::encoded_picture(9, 7, pixels, "JPG"), Damage::none},
                         {"tree/foto.JPG", test_support::encoded_picture(5, 11, smooth_pixels(rng, 5, 11), "JPG"),
                          Damage::none}};
            break;
        case 2: {
            // One picture three times, two of them (one with a note) of one WebP name in an output folder: the third's
            // WebP file holds the same bytes as the shared one, and the engine keeps it too.
            const std::string png = test_support::encoded_picture(9, 7, pixels, "PNG");
            c.output_dir = "elsewhere/webp";
            c.sources = {{"tree/img_0001.png", png, Damage::none},
                         {"tree/2023/foto.PNG",
                          test_support::png_with_chunk(png, "tEXt", std::string("Comment\0nota", 12)), Damage::noted},
                         {"tree/2024/foto.png", png, Damage::none}};
            break;
        }
        case 3: {
            // A small GIF of noise whose flipped bytes still decode: libwebp's methods code it several dB apart.
            static constexpr char gif[] =
                "\x47\x49\x46\x38\x39\x61\x0f\x00\x07\x00\x91\x00\x00\x91\x45\x75\x12\x45\x45\x45\x59\x45\x45\x45"
                "\x59\x21\xff\x0b\x4e\x45\x54\x53\x43\x41\x50\x45\x32\x2e\x30\x03\x01\x00\x00\x00\x21\xf9\x04\x04"
                "\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x0f\x00\x07\x00\x00\x02\x50\x04\x41\x10\x0c\xc3\x30\x14\x45"
                "\x51\x1c\xc7\x11\x04\x41\x30\x0c\xc3\x50\x14\x45\x71\x1c\x47\x62\x04\xc1\x30\x0c\x43\x51\x14\xc5"
                "\x71\x1c\x41\x10\x04\xc3\x30\x0c\x45\x51\x14\xc7\x71\x0c\xc3\x30\x14\x45\x51\x1c\xc7\x71\x04\x41"
                "\x30\x0c\xc3\x50\x14\x45\x71\x1c\xc7\x11\x04\xc1\x30\x0c\x43\x51\x14\xc5\x71\x1c\x47\x10\x44\x01"
                "\x00\x3b";
            c.output_dir = "elsewhere/webp";
            c.sources = {{"tree/2023/Foto.gif", std::string(gif, sizeof gif - 1), Damage::flipped}};
            break;
        }
        default:
            return {};
    }
    return run(c);
}

std::string converter_case(std::uint64_t seed) {
    const QuietConsole quiet;
    const ConverterCase c = generate(seed);
    std::string failure = run(c);
    if (failure.empty()) {
        return failure;
    }
    ConverterCase small = c;
    small.sources = shrink(
        c.sources,
        [](std::vector<Source> sources, std::size_t i) {
            sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
            return sources;
        },
        [&c](const std::vector<Source>& sources) {
            ConverterCase candidate = c;
            candidate.sources = sources;
            return !run(candidate).empty();
        });
    const std::string again = run(small);
    return (again.empty() ? failure + " (the smallest case did not fail again)" : again) + "\n" + describe(small);
}

}  // namespace tarvelo::random_tests
