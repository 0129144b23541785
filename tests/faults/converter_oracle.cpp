// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/converter_oracle.h"

#include <algorithm>
#include <fstream>
#include <map>

#include <sys/stat.h>
#include <sys/xattr.h>

#include "support/temp_folder.h"

namespace tarvelo::fault_tests::converter {

namespace fs = std::filesystem;

Entry entry_at(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return {};
    }
    Entry entry;
    if (S_ISREG(info.st_mode)) {
        entry.type = 'f';
        entry.bytes = test_support::read_bytes(path);
    } else if (S_ISFIFO(info.st_mode)) {
        entry.type = 'p';
    } else if (S_ISLNK(info.st_mode)) {
        entry.type = 'l';
        std::error_code error;
        entry.link = fs::read_symlink(path, error).string();
    } else {
        entry.type = S_ISDIR(info.st_mode) ? 'd' : 'o';
    }
    return entry;
}

namespace {

std::optional<Marks> marks_at(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    Marks marks;
    marks.mode = info.st_mode & 07777U;
    marks.accessed_ns = info.st_atim.tv_sec * 1'000'000'000LL + info.st_atim.tv_nsec;
    marks.modified_ns = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
    std::string names(llistxattr(path.c_str(), nullptr, 0) > 0 ? 4096 : 0, '\0');
    const ssize_t size = names.empty() ? 0 : llistxattr(path.c_str(), names.data(), names.size());
    names.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    for (std::size_t start = 0; start < names.size(); start = names.find('\0', start) + 1) {
        const std::string name = names.c_str() + start;
        if (name.starts_with("user.")) {
            std::string value(4096, '\0');
            const ssize_t got = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
            value.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            marks.notes[name] = value;
        }
    }
    return marks;
}

// The umask that the child inherits, read without changing it.
unsigned inherited_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

}  // namespace

std::map<std::string, Marks> marks_of_sources(const World& world) {
    std::map<std::string, Marks> found;
    for (const Tracked& t : world.sources) {
        if (const auto marks = marks_at(at(world, t.source.path))) {
            found[t.source.path] = *marks;
        }
    }
    return found;
}

std::string marks_lost(const World& world, const std::map<std::string, Marks>& before) {
    const unsigned mask = inherited_umask();
    for (const Tracked& t : world.sources) {
        const auto had = before.find(t.source.path);
        if (t.change != SourceChange::Kind::none || had == before.end() || entry_at(at(world, t.source.path)).type) {
            continue;  // changed by another program, not there before the run, or not deleted by it
        }
        const std::string webp = output_of(t.source.path, world.output_dir);
        const auto has = marks_at(at(world, webp));
        if (!has) {
            continue;  // lost_picture tells of that
        }
        const Marks& source = had->second;
        const unsigned wanted = source.mode & 0777U & ~mask;
        if (has->mode != wanted) {
            return "the source " + t.source.path + " (mode " + std::to_string(source.mode) + ") was deleted and " +
                   webp + " has mode " + std::to_string(has->mode) + ", not " + std::to_string(wanted) + " (decimal)";
        }
        if (has->modified_ns != source.modified_ns || has->accessed_ns != source.accessed_ns) {
            return "the source " + t.source.path + " was deleted and " + webp + " does not have its times";
        }
        if (has->notes != source.notes) {
            return "the source " + t.source.path + " was deleted and " + webp + " does not hold its " +
                   std::to_string(source.notes.size()) + " user attributes (it holds " +
                   std::to_string(has->notes.size()) + ")";
        }
    }
    return {};
}

std::string carried_part_lost(const World& world) {
    for (const Tracked& t : world.sources) {
        if (t.source.travels == Travels::nothing || t.change != SourceChange::Kind::none ||
            entry_at(at(world, t.source.path)).type) {
            continue;  // nothing to carry, changed by another program, or not deleted
        }
        const fs::path webp = at(world, output_of(t.source.path, world.output_dir));
        if (!fs::exists(webp)) {
            continue;  // lost_picture tells of that
        }
        if (t.source.travels == Travels::extended_xmp) {
            const auto xmp = test_support::webp_chunk(webp, "XMP ");
            if (!xmp || xmp->find(EXTENDED_XMP_MARK) == std::string::npos) {
                return "the source " + t.source.path + " was deleted and its WebP file lacks its Extended XMP";
            }
        } else if (!test_support::webp_chunk(webp, "ICCP")) {
            return "the source " + t.source.path + " was deleted and its WebP file lacks the profile of its gamma";
        }
    }
    return {};
}

// Where an entry of the tree lies now: below a folder moved out of the tree, there.
fs::path at(const World& world, const std::string& relative) {
    if (!world.moved.empty() && test_support::is_within(relative, world.moved)) {
        return world.moved_to / relative.substr(std::min(relative.size(), world.moved.size() + 1));
    }
    return world.top / relative;
}

std::string relative_to(const World& world, const std::string& absolute) {
    const std::string top = world.top.string() + "/";
    return absolute.compare(0, top.size(), top) == 0 ? absolute.substr(top.size()) : absolute;
}

// Every entry below the picked folder whose name ends in a gathered extension, as the walk finds them (no link
// followed).
std::set<std::string> gathered(const World& world) {
    std::set<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(at(world, INPUT), error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (gathered_name(it->path().filename().string())) {
            found.insert(relative_to(world, it->path().string()));
        }
    }
    return found;
}

const Tracked* tracked(const World& world, const std::string& path) {
    for (const Tracked& t : world.sources) {
        if (t.source.path == path) {
            return &t;
        }
    }
    return nullptr;
}

bool holds_whole_picture(const Tracked& t, const Entry& entry) {
    return entry.type == 'f' && (entry.bytes == t.source.bytes || ((t.change == SourceChange::Kind::rewrite ||
                                                                    t.change == SourceChange::Kind::renamed) &&
                                                                   entry.bytes == t.new_bytes));
}

// The sources that must stay for a second page (with_part_that_stays).
bool is_two_page_tiff(const Source& source) {
    return source.must_stay && lower(fs::path(source.path).extension().string()) == ".tiff";
}

// Whether no other source, and no other file, stands at the source's WebP name, even where case is ignored.
bool makes_its_own_output(const World& world, const Tracked& t) {
    const std::string own = lower(output_of(t.source.path, world.output_dir));
    const auto same = [&](const std::string& path) { return lower(path) == own; };
    return std::count_if(world.sources.begin(), world.sources.end(),
                         [&](const Tracked& other) { return same(output_of(other.source.path, world.output_dir)); }) ==
               1 &&
           std::none_of(world.others.begin(), world.others.end(),
                        [&](const OtherFile& other) { return same(other.path); });
}

// Every picture is still there: as its untouched source or in its WebP file; a source that another program
// changed stays in its changed form, unless the converter read it changed and its WebP file holds that.
std::string lost_picture(const World& world) {
    for (const Tracked& t : world.sources) {
        const std::string& path = t.source.path;
        const Entry now = entry_at(at(world, path));
        const std::string webp = output_of(path, world.output_dir);
        switch (t.change) {
            case SourceChange::Kind::none:
            case SourceChange::Kind::folder_link: {
                if (now.type == 'f' && now.bytes == t.source.bytes) {
                    continue;
                }
                if (now.type != 0) {
                    return "the source " + path + " was changed by the run";
                }
                if (t.source.must_stay) {
                    return "LOST: the source " + path + " held a part that no WebP file holds, and was deleted";
                }
                if (const auto why = webp_mismatch(at(world, webp), t.source.picture); !why.empty()) {
                    return "LOST: the source " + path + " is gone and " + webp + " holds " + why;
                }
                continue;
            }
            case SourceChange::Kind::rewrite:
            case SourceChange::Kind::renamed:
                if (now.type == 'f' && now.bytes == t.new_bytes) {
                    continue;
                }
                if (now.type != 0) {
                    return "the source " + path + ", changed by another program, was changed again by the run";
                }
                if (const auto why = webp_mismatch(at(world, webp), t.new_picture); !why.empty()) {
                    return "LOST: " + path + " was " + CHANGE_NAMES[static_cast<int>(t.change)] +
                           " during the run and deleted; " + webp + " holds " + why;
                }
                continue;
            case SourceChange::Kind::cut:
                if (now.type != 'f' || now.bytes != t.new_bytes) {
                    return "LOST: " + path + " was cut short during the run and then " +
                           (now.type == 0 ? "deleted" : "changed") + " (an incomplete picture cannot be converted)";
                }
                // Read cut, it gives no WebP file, where its WebP name is its own alone; but for a TIFF of two pages,
                // whose first page may still be whole, and is converted (the source stays for its second).
                if (t.cut_before_read && !is_two_page_tiff(t.source) && makes_its_own_output(world, t) &&
                    entry_at(at(world, webp)).type != 0) {
                    return path +
                           " was cut short just before it was read, and its incomplete picture was converted "
                           "into " +
                           webp;
                }
                continue;
            case SourceChange::Kind::fifo:
                if (now.type != 'p') {
                    return path + " was swapped for a FIFO during the run and then deleted or replaced";
                }
                continue;
            case SourceChange::Kind::symlink:
                if (now.type != 'l' || now.link != t.link) {
                    return path + " was swapped for a link during the run and then deleted or replaced";
                }
                continue;
        }
    }
    return {};
}

// Nothing but sources, their WebP files and temporary files changed, inside or outside the tree.
std::string changed_elsewhere(const World& world) {
    for (const OtherFile& other : world.others) {
        const Entry now = entry_at(at(world, other.path));
        if (other.link.empty() ? now.type != 'f' || now.bytes != other.bytes
                               : now.type != 'l' || now.link != other.link) {
            return "a file that is no source was changed or deleted: " + other.path;
        }
    }
    if (const auto change =
            test_support::first_difference(world.outside, test_support::take_snapshot(at(world, OUTSIDE)));
        !change.empty()) {
        return "outside the tree: " + change;
    }
    std::set<std::string> expected_names;
    for (const Tracked& t : world.sources) {
        const std::string name = output_of(t.source.path, world.output_dir);
        expected_names.insert(world.ignores_case ? lower(name) : name);
    }
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(world.top, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string path = relative_to(world, it->path().string());
        const std::string name = it->path().filename().string();
        const bool known = world.folders.contains(path) || tracked(world, path) != nullptr ||
                           std::any_of(world.others.begin(), world.others.end(),
                                       [&path](const OtherFile& other) { return other.path == path; });
        const bool output_folder = world.output_dir && (path == *world.output_dir);
        const bool webp = expected_names.contains(world.ignores_case ? lower(path) : path);
        if (!known && !output_folder && !webp && !is_temporary_name(name)) {
            return "an unexpected entry appeared: " + path;
        }
    }
    return {};
}

// Sources of one run that make one WebP file (same folder and name, or the same name with an output folder; case
// ignored where the volume ignores it), each a whole picture when the run starts.
std::vector<std::vector<std::string>> shared_outputs(const World& world, const std::set<std::string>& gathered_paths) {
    std::map<std::string, std::vector<std::string>> by_output;
    for (const std::string& path : gathered_paths) {
        const Tracked* t = tracked(world, path);
        if (t == nullptr || !holds_whole_picture(*t, entry_at(at(world, path)))) {
            continue;
        }
        // A volume that ignores case meets names that differ in case alone; elsewhere they are two files.
        const std::string name = stem_of(fs::path(path).filename().string());
        const std::string stem = world.ignores_case ? lower(name) : name;
        by_output[world.output_dir ? stem : fs::path(path).parent_path().string() + "/" + stem].push_back(path);
    }
    std::vector<std::vector<std::string>> shared;
    for (auto& [output, paths] : by_output) {
        if (paths.size() > 1) {
            shared.push_back(std::move(paths));
        }
    }
    return shared;
}

// The WebP file can hold only one picture: none of those sources may be deleted, in any run.
std::string shared_output_lost(const World& world, const std::vector<std::vector<std::string>>& shared) {
    for (const auto& paths : shared) {
        const bool changed = std::any_of(paths.begin(), paths.end(), [&world](const std::string& path) {
            return tracked(world, path)->change != SourceChange::Kind::none;
        });
        for (const std::string& path : paths) {
            if (!changed && entry_at(at(world, path)).type == 0) {
                std::string names;
                for (const std::string& other : paths) {
                    names += (names.empty() ? "" : ", ") + other;
                }
                return "sources that make one WebP file (" + names + "): " + path + " was deleted";
            }
        }
    }
    return {};
}

// Whole pictures whose WebP file no other gathered source makes, even where case is ignored, and that hold no
// part that their WebP file cannot: a run that no fault strikes converts each of them.
std::vector<std::string> must_convert(const World& world, const std::set<std::string>& gathered_paths) {
    std::map<std::string, int> makers;
    for (const std::string& path : gathered_paths) {
        ++makers[lower(output_of(path, world.output_dir))];
    }
    std::vector<std::string> paths;
    for (const std::string& path : gathered_paths) {
        const Tracked* t = tracked(world, path);
        const Entry now = entry_at(at(world, path));
        const bool stays = t != nullptr && t->source.must_stay && now.bytes == t->source.bytes;
        if (t != nullptr && !stays && makers[lower(output_of(path, world.output_dir))] == 1 &&
            holds_whole_picture(*t, now)) {
            paths.push_back(path);
        }
    }
    return paths;
}

// The record of a finished run against the disk.
std::string false_count(const World& world, const std::set<std::string>& before, const ChildResult& result,
                        const RunRules& rules) {
    if (before.empty()) {
        return result.lines == std::vector<std::string>{"nothing gathered"}
                   ? std::string{}
                   : "nothing could be gathered, yet the run answered a result";
    }
    if (rules.struck && result.lines == std::vector<std::string>{"nothing gathered"}) {
        return {};  // the walk could not list the picked folder; every source is checked with every other file
    }
    std::map<std::string, int> listed;
    std::uintmax_t original = 0;
    std::uintmax_t original_before_change = 0;
    std::uintmax_t converted_size = 0;
    for (const std::string& absolute : fields(result, "converted")) {
        const std::string path = relative_to(world, absolute);
        ++listed[path];
        const Tracked* t = tracked(world, path);
        if (t == nullptr) {
            return "a path that was not gathered is counted converted: " + path;
        }
        const bool changed_whole = t->change == SourceChange::Kind::rewrite || t->change == SourceChange::Kind::renamed;
        if (t->change != SourceChange::Kind::none && !changed_whole) {
            return path + " was " + CHANGE_NAMES[static_cast<int>(t->change)] +
                   " during the run and is counted converted";
        }
        const std::string webp = output_of(path, world.output_dir);
        const auto why = webp_mismatch(at(world, webp), changed_whole ? t->new_picture : t->source.picture);
        if (!why.empty()) {
            return path + " is counted converted, but " + webp + " holds " + why;
        }
        if (rules.sources_stay_gone && entry_at(at(world, path)).type != 0) {
            return path + " is counted converted (its source deleted), but it is still there";
        }
        original += (changed_whole ? t->new_bytes : t->source.bytes).size();
        // A changed source's size may have been read before the change, and its picture after it.
        original_before_change += t->source.bytes.size();
        std::error_code error;
        converted_size += fs::file_size(at(world, webp), error);
    }
    for (const std::string& absolute : fields(result, "skipped")) {
        const std::string path = relative_to(world, absolute);
        ++listed[path];
        if (entry_at(at(world, path)).type == 0) {
            return path + " is counted skipped, but it is gone";
        }
    }
    const auto converted = fields(result, "converted");
    for (const std::string& path : rules.must_convert) {
        if (std::find(converted.begin(), converted.end(), at(world, path).string()) == converted.end()) {
            return "a whole picture was not converted by a run that nothing struck: " + path;
        }
    }
    for (const std::string& path : before) {
        if (listed[path] == 0 && rules.struck) {
            continue;  // its folder could not be listed; the source itself is checked with every other file
        }
        if (listed[path] != 1) {
            return "the record lists " + path + " " + std::to_string(listed[path]) + " times";
        }
    }
    if (listed.size() != before.size()) {
        return "the record lists paths that were not gathered";
    }
    const auto original_size = field(result, "original_size");
    if ((original_size != std::to_string(original) && original_size != std::to_string(original_before_change)) ||
        field(result, "new_size") != std::to_string(converted_size)) {
        return "the sums are " + field(result, "original_size").value_or("?") + " and " +
               field(result, "new_size").value_or("?") + " bytes, the converted sources and their WebP files " +
               std::to_string(original) + " and " + std::to_string(converted_size);
    }
    return {};
}

// The temporary files of ours below the top that no case made: what runs left behind.
std::vector<std::string> leftovers(const World& world) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(world.top, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string path = relative_to(world, it->path().string());
        const bool other = std::any_of(world.others.begin(), world.others.end(),
                                       [&path](const OtherFile& file) { return file.path == path; });
        if (!other && is_temporary_name(it->path().filename().string()) && entry_at(it->path()).type == 'f') {
            found.push_back(path);
        }
    }
    return found;
}

}  // namespace tarvelo::fault_tests::converter
