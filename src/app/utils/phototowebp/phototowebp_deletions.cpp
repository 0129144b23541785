// SPDX-License-Identifier: GPL-3.0-or-later
// Which converted sources may go, and their deletion. Every guard here keeps a picture that would otherwise be
// lost:
// - a source goes only once its WebP file is still the very file that its rename put there, readable and whole
//   (identity, size and digest): a file replaced, cut short or edited since holds some other picture;
// - no source of a group whose WebP files meet in one file goes (case, Unicode forms, two spellings of one
//   folder): a WebP file holds one picture, and a later run would convert the one kept over the other's only copy;
// - a source that failed meets a converted one whose output its own would replace in a later run, so that one
//   stays too;
// - only the very file that was read goes (identity, size and times), from the very folder it was read in, reached
//   from the picked folder one name at a time: a source saved again or swapped is another picture, and a path
//   that leads elsewhere now is no longer the picked tree.
#include "app/utils/phototowebp/phototowebp_deletions_p.h"

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace tarvelo::phototowebp {
namespace {

namespace fs = std::filesystem;

// The folder that holds a path's final name, "." for a bare name.
fs::path folder_of(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The whole file at `path`, read once relative to its folder, never through a link; nothing when it is no
// regular file, is larger than `largest`, or changed while it was read.
std::optional<file_tree::FileContents> read_whole(const fs::path& path, std::uintmax_t largest) {
    const auto folder = file_tree::Folder::open(folder_of(path)).folder;
    return folder ? folder->read_file(path.filename().native(), largest) : std::nullopt;
}

// What stands at an output path now: which file, and what it holds.
struct Found {
    file_tree::FileIdentity identity;
    std::uintmax_t size = 0;
    std::uint64_t digest = 0;
};

std::optional<Found> found_at(const fs::path& path, std::uintmax_t largest) {
    const auto contents = read_whole(path, largest);
    if (!contents) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents->bytes.data());
    return Found{contents->status.identity, contents->bytes.size(), fnv(bytes, contents->bytes.size(), fnv_basis)};
}

// Whether the output file is still the very file that its rename put there, readable and whole. The entry's
// identity alone is not enough: a FUSE driver that ignores case (exfat-fuse) keeps answering the identity of
// the first name spelt one way after a second spelling replaced the file, so the contents must match as well.
bool is_in_place(const WrittenOutput& output, const std::optional<Found>& found) {
    return found && file_tree::is_same_file(found->identity, output.identity) && found->size == output.size &&
           found->digest == output.digest;
}

// Whether an entry is the file that was read, unchanged since: same identity, size and times.
bool is_as_read(const file_tree::EntryStatus& now, const file_tree::EntryStatus& read) {
    return now.kind == file_tree::EntryKind::file && file_tree::is_same_file(now.identity, read.identity) &&
           now.size == read.size && now.modified == read.modified && now.changed == read.changed;
}

// A name in the platform's own encoding as text: UTF-16 on Windows, UTF-8 (as far as it is) elsewhere.
template <typename Name>
QString text_of(const Name& name) {
    if constexpr (std::is_same_v<typename Name::value_type, wchar_t>) {
        return QString::fromStdWString(name);
    } else {
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
}

}  // namespace

std::uint64_t fnv(const std::uint8_t* data, std::size_t size, std::uint64_t digest) {
    for (std::size_t i = 0; i < size; ++i) {
        digest = (digest ^ data[i]) * 1099511628211ULL;
    }
    return digest;
}

// An output path as a file system that ignores case and Unicode forms sees it: the cautious guess where the
// file system's own rules are unknown.
QString folded(const fs::path& path) {
    return text_of(path.native()).normalized(QString::NormalizationForm_C).toCaseFolded();
}

// Which converted sources must stay, and why; the others may go: those whose WebP file is still the file that their
// conversion wrote, whole and readable, and that share no output file with another source of the run. A WebP file holds
// one picture, so no source of a group that meets in one file may go: a later run would find another one's source gone
// and replace the file again. A replaced output leads to the source whose file now stands there, by identity or by
// contents, whatever spelling of the name or its folder led there (case, Unicode forms, links); where nothing
// can be read there, every source whose output name is the same when case and Unicode forms are ignored is
// taken for that one. A source that failed meets a converted one when its output path is the same, or leads
// to the converted one's file: once it converts, in a later run, it would replace that file.
std::vector<std::optional<SkipReason>> kept_back(const std::vector<std::optional<Conversion>>& conversions,
                                                 const std::vector<std::optional<fs::path>>& failed_outputs) {
    const std::size_t count = conversions.size();
    std::vector<std::optional<Found>> found(count);
    std::vector<bool> in_place(count, false);
    std::map<file_tree::FileIdentity, std::size_t> by_identity;
    std::map<std::pair<std::uintmax_t, std::uint64_t>, std::vector<std::size_t>> by_contents;
    std::map<QString, std::vector<std::size_t>> by_name;
    // A file larger than every output of the run is none of them.
    std::uintmax_t largest = 0;
    for (const auto& conversion : conversions) {
        largest = conversion ? std::max(largest, conversion->output.size) : largest;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!conversions[i]) {
            continue;
        }
        const WrittenOutput& output = conversions[i]->output;
        found[i] = found_at(output.path, largest);
        in_place[i] = is_in_place(output, found[i]);
        by_identity[output.identity] = i;
        by_contents[{output.size, output.digest}].push_back(i);
        by_name[folded(output.path)].push_back(i);
    }
    std::vector<bool> shared(count, false);
    std::vector<bool> replaced_by_another(count, false);  // its output now holds another source's picture
    const auto share = [&shared](const std::vector<std::size_t>& group) {
        for (const std::size_t i : group) {
            shared[i] = true;
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!conversions[i] || in_place[i]) {
            continue;
        }
        shared[i] = true;
        if (!found[i]) {
            const std::vector<std::size_t>& same_name = by_name[folded(conversions[i]->output.path)];
            share(same_name);
            replaced_by_another[i] = same_name.size() > 1;
            continue;
        }
        if (const auto other = by_identity.find(found[i]->identity); other != by_identity.end()) {
            shared[other->second] = true;
            replaced_by_another[i] = replaced_by_another[i] || other->second != i;
        }
        if (const auto others = by_contents.find({found[i]->size, found[i]->digest}); others != by_contents.end()) {
            share(others->second);
            replaced_by_another[i] = replaced_by_another[i] || others->second.size() > 1 || others->second[0] != i;
        }
    }
    for (const auto& failed : failed_outputs) {
        const auto others = failed ? by_name.find(folded(*failed)) : by_name.end();
        if (others == by_name.end()) {
            continue;
        }
        // Its own spelling of the name finding a file that no converted source of that very spelling holds in
        // place: the converted one's file under another spelling, where the file system ignores case or Unicode
        // forms (a FUSE driver may even answer it with the identity and bytes of the file that that spelling named
        // before), or a file of its own that a later run would write over. Only where that spelling finds nothing,
        // or its own converted source's file, are the names two files.
        const bool explained = std::any_of(others->second.begin(), others->second.end(), [&](std::size_t i) {
            return conversions[i]->output.path == *failed && in_place[i];
        });
        const bool taken = !explained && file_tree::status_at(*failed).has_value();
        for (const std::size_t i : others->second) {
            if (conversions[i]->output.path == *failed || taken) {
                shared[i] = true;
            }
        }
    }
    std::vector<std::optional<SkipReason>> kept(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (conversions[i] && !in_place[i]) {
            kept[i] = replaced_by_another[i] ? SkipReason::shared_output : SkipReason::changed;
        } else if (conversions[i] && shared[i]) {
            kept[i] = SkipReason::shared_output;
        }
    }
    return kept;
}

// Deletes a converted source, but only the very file that was read, in the very folder that it was read in: a
// source saved again, replaced or swapped since is a different picture, and a folder that its path no longer
// leads to is no longer the one picked; both stay. Nothing when the source went; why it stays otherwise.
std::optional<SkipReason> remove_source(const fs::path& source, const Conversion& conversion,
                                        const std::optional<fs::path>& within) {
    // A source gone from its folder counts as deleted; one whose folder is gone may have moved with it, or its
    // path may lead through a link now, and stays counted as skipped.
    const file_tree::FolderOpening folder = file_tree::open_holding(source, within);
    if (!folder.folder) {
        return SkipReason::changed;
    }
    if (const auto status = folder.folder->status();
        !status || !file_tree::is_same_file(status->identity, conversion.folder)) {
        return SkipReason::changed;
    }
    const file_tree::RemoveOutcome removal = folder.folder->remove_file(
        source.filename().native(),
        [&](const file_tree::EntryStatus& now) { return is_as_read(now, conversion.source); });
    switch (removal) {
        case file_tree::RemoveOutcome::removed:
        case file_tree::RemoveOutcome::missing:
            return std::nullopt;
        case file_tree::RemoveOutcome::kept:
            return SkipReason::changed;
        case file_tree::RemoveOutcome::failed:
            break;
    }
    return SkipReason::not_deleted;
}

}  // namespace tarvelo::phototowebp
