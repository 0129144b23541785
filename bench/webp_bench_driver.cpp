// SPDX-License-Identifier: GPL-3.0-or-later
// Driver for bench/webp_bench.sh: runs one piece of the converter at a time so that an outside tool can
// time it against libwebp's encoder and `find`, and reports the peak memory of any command.
//
//   webp_bench_driver convert SOURCE OUTPUT_DIR   one file at quality 80, sources kept
//   webp_bench_driver convert-many OUTPUT_DIR SOURCES...   the files in one run, at quality 80, sources kept
//   webp_bench_driver gather FOLDER               gathers the tree, prints how many images it found
//   webp_bench_driver walk FOLDER                 the gathering's walk alone, without building the list
//   webp_bench_driver make-tree FOLDER ENTRIES    builds a tree of that many entries (files and folders)
//   webp_bench_driver peak COMMAND [ARGS...]      runs a command, prints its peak resident memory in KiB
//   webp_bench_driver add-metadata SOURCE COPY    a JPEG or PNG copy with a colour profile, EXIF and XMP
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QColorSpace>

#include "app/controllers/phototowebp_controller.h"
#include "app/utils/fs/file_tree.h"
#include "app/utils/phototowebp.h"
#include "command_peak.h"

namespace {

namespace fs = std::filesystem;

int convert(const fs::path& source, const fs::path& output_dir) {
    const auto [ok, before, after] = tarvelo::phototowebp::convert_image_to_webp(source, 80, true, output_dir);
    return ok ? 0 : 1;
}

int convert_many(const fs::path& output_dir, const std::vector<fs::path>& sources) {
    const auto result = tarvelo::phototowebp::convert_paths_to_webp(sources, 80, true, output_dir);
    return result.skipped.empty() ? 0 : 1;
}

int gather(const fs::path& folder) {
    const auto images = tarvelo::PhotoToWebPController{}.get_images_from_path(folder);
    std::printf("%zu\n", images.size());
    return 0;
}

int walk(const fs::path& folder) {
    std::size_t entries = 0;
    tarvelo::file_tree::walk(folder, {.unreadable = tarvelo::file_tree::Unreadable::pass_over},
                             [&entries](const auto&) {
                                 ++entries;
                                 return true;
                             });
    std::printf("%zu\n", entries);
    return 0;
}

// Folders ten wide and three deep; every folder holds the same mix of names: images in several cases,
// other files, and names that only look alike.
int make_tree(const fs::path& top, long entries) {
    constexpr std::string_view names[] = {"IMG_%d.jpg",       "foto_%d.JPG", "scan_%d.tiff", "logo_%d.png",
                                          "nota_%d.txt",      "clip_%d.gif", "raw_%d.jpeg",  "doc_%d.pdf",
                                          "copia_%d.png.bak", "x_%d.bmp"};
    long made = 0;
    std::vector<fs::path> folders{top};
    fs::create_directories(top);
    for (std::size_t next = 0; next < folders.size() && folders.size() < 1111; ++next) {
        for (int i = 0; i < 10 && folders.size() < 1111; ++i) {
            folders.push_back(folders[next] / ("carpeta_" + std::to_string(i)));
            fs::create_directory(folders.back());
            ++made;
        }
    }
    const long per_folder = (entries - made) / static_cast<long>(folders.size());
    long remaining = entries - made;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        const long count = f + 1 == folders.size() ? remaining : per_folder;
        for (long i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, names[i % std::size(names)].data(), static_cast<int>(i));
            std::ofstream(folders[f] / name);
        }
        remaining -= count;
    }
    return 0;
}

std::string big_endian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return out;
}

std::uint32_t png_crc(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1U) != 0 ? 0xEDB88320U ^ (crc >> 1) : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFU;
}

// A copy of a JPEG or PNG with what a camera or editor leaves in it: ProPhoto's colour profile, EXIF with an
// upright orientation and a date, and an XMP packet, where cwebp -metadata reads them.
int add_metadata(const fs::path& source, const fs::path& copy) {
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QByteArray icc = QColorSpace(QColorSpace::ProPhotoRgb).iccProfile();
    const std::string profile(icc.constData(), static_cast<std::size_t>(icc.size()));
    std::string exif("MM\0\x2A\0\0\0\x08\0\x02", 10);
    exif += std::string("\x01\x12\0\x03\0\0\0\x01\0\x01\0\0", 12);           // orientation 1
    exif += std::string("\x01\x32\0\x02\0\0\0\x14", 8) + big_endian(38, 4);  // DateTime, 20 characters
    exif += std::string(4, '\0') + "2024:07:14 18:30:05" + std::string(1, '\0');
    const std::string xmp = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>)";
    if (bytes.starts_with("\xFF\xD8")) {
        const auto segment = [](int marker, const std::string& data) {
            return std::string("\xFF", 1) + static_cast<char>(marker) + big_endian(data.size() + 2, 2) + data;
        };
        bytes.insert(2, segment(0xE1, std::string("Exif\0\0", 6) + exif) +
                            segment(0xE1, "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') + xmp) +
                            segment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + profile));
    } else if (bytes.starts_with("\x89PNG")) {
        const auto chunk = [](const std::string& type, const std::string& data) {
            return big_endian(data.size(), 4) + type + data + big_endian(png_crc(type + data), 4);
        };
        const QByteArray compressed = qCompress(icc).mid(4);  // the zlib stream
        bytes.insert(
            33, chunk("iCCP", std::string("ProPhoto\0\0", 10) +
                                  std::string(compressed.constData(), static_cast<std::size_t>(compressed.size()))) +
                    chunk("eXIf", exif) + chunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp));
    } else {
        return 1;
    }
    std::ofstream(copy, std::ios::binary) << bytes;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "convert" && argc == 4) {
        return convert(argv[2], argv[3]);
    }
    if (mode == "convert-many" && argc > 3) {
        return convert_many(argv[2], std::vector<fs::path>(argv + 3, argv + argc));
    }
    if (mode == "gather" && argc == 3) {
        return gather(argv[2]);
    }
    if (mode == "walk" && argc == 3) {
        return walk(argv[2]);
    }
    if (mode == "make-tree" && argc == 4) {
        return make_tree(argv[2], std::atol(argv[3]));
    }
    if (mode == "add-metadata" && argc == 4) {
        return add_metadata(argv[2], argv[3]);
    }
    if (mode == "peak" && argc > 2) {
        return run_and_print_peak(argv + 2);
    }
    std::fprintf(stderr,
                 "usage: %s convert SOURCE OUTPUT_DIR | convert-many OUTPUT_DIR SOURCES... | gather FOLDER | walk "
                 "FOLDER | make-tree FOLDER ENTRIES | "
                 "peak COMMAND [ARGS...] | add-metadata SOURCE COPY\n",
                 argv[0]);
    return 2;
}
