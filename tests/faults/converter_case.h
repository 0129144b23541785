// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "faults/fault_plan.h"
#include "faults/flat_pictures.h"

// A converter fault case: the tree it makes, the fault it draws and what another program does meanwhile; and the
// names that the converter gathers and writes, as its rules say.
namespace tarvelo::fault_tests::converter {

// The case's layout below its top: the picked folder, and a sibling that nothing may touch.
inline const std::string INPUT = "photos";
inline const std::string OUTSIDE = "outside";
// A folder outside the picked one that a link swapped into the tree leads to.
inline const std::string ELSEWHERE = OUTSIDE + "/elsewhere";
inline constexpr const char* SUPPORTED[] = {".bmp", ".gif", ".jpg", ".png", ".jpeg", ".tiff"};

enum class Place { temporary, exfat, full_disk, failing_disk, power_cut };

// Where the output folder lies when a power cut case puts it on a second ext4 volume of its own, from the top.
inline const std::string SECOND_VOLUME_OUTPUT = "../../second/ext4/webp";

// What a source holds besides its bytes, given once they are written: permission bits, old times and the user's
// notes in extended attributes; none of it unless `marked`.
struct SourceMarks {
    bool marked = false;
    unsigned mode = 0600;
    std::int64_t accessed = 0;  // seconds since 1970
    std::int64_t modified = 0;
    std::vector<std::pair<std::string, std::string>> notes;  // user.* attributes
};

// A part of a source beyond EXIF, XMP and a profile that travels into its WebP file.
enum class Travels {
    nothing,
    extended_xmp,  ///< a JPEG's XMP split beyond one segment: the WebP file's XMP holds its extension
    gamma,         ///< a PNG whose colours only gAMA describes: the WebP file holds a profile
};

struct Source {
    std::string path;  // relative to the top
    FlatPicture picture;
    std::string bytes;
    bool must_stay = false;              // it holds a part that its WebP file cannot (a note, a print size)
    Travels travels = Travels::nothing;  // a part that its WebP file must hold if it goes
    SourceMarks marks{};
};

// What another program does to one source while the converter runs. A folder link: the folder that holds the
// source (or one above it, `folder`) is moved out of the tree and a link to ELSEWHERE takes its place, which holds
// a picture of the same name (`picture`, `bytes`), as an earlier source (`opened`) is first opened.
struct SourceChange {
    enum class Kind { none, rewrite, renamed, cut, fifo, symlink, folder_link };
    enum class When { moment, after_its_webp, at_open, at_end_of_read };
    Kind kind = Kind::none;
    When when = When::moment;
    std::size_t source = 0;
    FlatPicture picture;      // rewrite, renamed: the new picture
    std::string bytes;        // rewrite, renamed: its bytes; cut: what is left
    int per_mille = 0;        // at a moment: when
    bool its_webp = false;    // the source's WebP file is changed instead (cut, by the child when it opens it)
    std::string folder{};     // folder link: the folder swapped, relative to the top
    std::size_t opened = 0;   // folder link: the source whose opening makes the change
    bool moved_only = false;  // folder link: the folder only moves aside, and no link takes its name
};

struct ConverterCase {
    Place place = Place::temporary;
    std::vector<Source> sources;
    std::optional<std::string> output_dir;  // relative to the top
    int quality = 80;
    Fault fault;
    SourceChange change;
    std::uintmax_t room = 0;         // full disk: bytes left free
    int outputs_before_failure = 0;  // failing disk: WebP files written before the volume is shut down
};

inline constexpr const char* CHANGE_NAMES[] = {"none",
                                               "rewritten in place",
                                               "saved aside and renamed over",
                                               "cut short",
                                               "swapped for a FIFO",
                                               "swapped for a link",
                                               "reached through a folder swapped for a link to a folder outside"};
inline constexpr const char* WHEN_NAMES[] = {"at a moment", "once its WebP file is there", "just before it is opened",
                                             "once its read reached the end"};

// Files that are no sources, made in every case: each must stay as it is.
struct OtherFile {
    std::string path;
    std::string bytes;
    std::string link;   // a link's target instead of bytes
    bool aged = false;  // last written two years ago, as a leftover of a killed run would be
};

std::vector<OtherFile> other_files(bool links);

// A private source's marks drawn from `seed`: a mode that grants others less, times years old, a few notes.
SourceMarks private_marks(std::uint64_t seed);

// Gives the file at `path` its marks, its times last; false when the system refused one of them.
bool give_marks(const std::filesystem::path& path, const SourceMarks& marks);

std::string lower(std::string text);

// The name without its last suffix (a full stop that is neither the first nor the last character).
std::string stem_of(const std::string& name);

bool gathered_name(const std::string& name);

std::string output_of(const std::string& source, const std::optional<std::string>& output_dir);

// This program's temporary files: ".tarvelo-", twelve of a-z and 0-9, ".tmp".
bool is_temporary_name(const std::string& name);

}  // namespace tarvelo::fault_tests::converter
