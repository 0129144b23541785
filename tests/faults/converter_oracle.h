// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "faults/child_process.h"
#include "faults/converter_case.h"
#include "support/tree_snapshot.h"

// The oracle of the converter's fault cases: what the disk must hold, followed from one run to the next.
namespace tarvelo::fault_tests::converter {

struct Entry {
    char type = 0;  // 'f' file, 'p' FIFO, 'l' link, 'd' folder, 'o' other; 0: nothing there
    std::string bytes;
    std::string link;
};

// One source as the oracle follows it.
struct Tracked {
    Source source;
    SourceChange::Kind change = SourceChange::Kind::none;  // what another program made of it, once it did
    FlatPicture new_picture;
    std::string new_bytes;
    std::string link;
    bool cut_before_read = false;  // cut short just before the converter opened it: it read the cut bytes
};

struct World {
    std::filesystem::path top;
    std::optional<std::string> output_dir;
    bool ignores_case = false;
    bool keeps_marks = true;  // the volume keeps permission bits and extended attributes (exFAT does not)
    std::vector<Tracked> sources;
    std::vector<OtherFile> others;
    test_support::Snapshot outside;
    std::set<std::string> folders;   // every folder made before the first run
    std::string moved;               // a folder moved out of the tree by another program, relative to the top
    std::filesystem::path moved_to;  // where it lies now
};

struct RunRules {
    bool sources_stay_gone = true;  // false where a restart may bring a deleted source back
    std::vector<std::string> must_convert;
    bool struck = false;  // a fault may have kept the walk out of a folder: what it did not gather is not listed
};

Entry entry_at(const std::filesystem::path& path);

// Where an entry of the tree lies now: below a folder moved out of the tree, there.
std::filesystem::path at(const World& world, const std::string& relative);

std::string relative_to(const World& world, const std::string& absolute);

// Every entry below the picked folder whose name ends in a gathered extension, as the walk finds them (no link
// followed).
std::set<std::string> gathered(const World& world);

const Tracked* tracked(const World& world, const std::string& path);

bool holds_whole_picture(const Tracked& t, const Entry& entry);

// What a file holds besides its bytes: its permission bits, its access and modification times, its user.* notes.
struct Marks {
    unsigned mode = 0;
    std::int64_t accessed_ns = 0;
    std::int64_t modified_ns = 0;
    std::map<std::string, std::string> notes;
};

// The marks of every source that stands in the tree now, by path.
std::map<std::string, Marks> marks_of_sources(const World& world);

// Each source that a run deleted, unchanged by another program, had marks as `before` holds them: its WebP file
// holds them too, its permissions less the umask (never setuid, setgid or sticky), its times and its notes.
std::string marks_lost(const World& world, const std::map<std::string, Marks>& before);

// Every deleted source's WebP file holds the part that had to travel with it: the whole Extended XMP, the
// profile that its gamma makes.
std::string carried_part_lost(const World& world);

// Every picture is still there: as its untouched source or in its WebP file; a source that another program
// changed stays in its changed form, unless the converter read it changed and its WebP file holds that.
std::string lost_picture(const World& world);

// Nothing but sources, their WebP files and temporary files changed, inside or outside the tree.
std::string changed_elsewhere(const World& world);

// Sources of one run that make one WebP file (same folder and name, or the same name with an output folder; case
// ignored where the volume ignores it), each a whole picture when the run starts.
std::vector<std::vector<std::string>> shared_outputs(const World& world, const std::set<std::string>& gathered_paths);

// The WebP file can hold only one picture: none of those sources may be deleted, in any run.
std::string shared_output_lost(const World& world, const std::vector<std::vector<std::string>>& shared);

// Whole pictures whose WebP file no other gathered source makes, even where case is ignored, and that hold no
// part that their WebP file cannot: a run that no fault strikes converts each of them.
std::vector<std::string> must_convert(const World& world, const std::set<std::string>& gathered_paths);

// The record of a finished run against the disk.
std::string false_count(const World& world, const std::set<std::string>& before, const ChildResult& result,
                        const RunRules& rules);

// The temporary files of ours below the top that no case made: what runs left behind.
std::vector<std::string> leftovers(const World& world);

}  // namespace tarvelo::fault_tests::converter
