// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

#include "app/utils/fs/file_tree.h"
#include "app/utils/phototowebp.h"

// What the converter's encoding and its deletions share: the records of what a run wrote, and the rules that
// decide, once every file of the run is written, which sources may go.
namespace tarvelo::phototowebp {

/// FNV-1a over a run of bytes, continued from `digest`: enough to tell one WebP file from another.
inline constexpr std::uint64_t fnv_basis = 14695981039346656037ULL;
std::uint64_t fnv(const std::uint8_t* data, std::size_t size, std::uint64_t digest);

/// An output file as its rename left it: where it is, which file it is, and what it holds.
struct WrittenOutput {
    std::filesystem::path path;
    file_tree::FileIdentity identity;
    std::uintmax_t size = 0;
    std::uint64_t digest = 0;
    bool holds_attributes = true;  ///< holds all its source's attributes (permissions, times, extras)
};

/// A converted source: the status it had when it was read, which tells it from any later state of its name,
/// and the WebP file that holds its image; why that file does not hold all of the source (every picture, the
/// profile and metadata), if it does not: the source must then stay.
struct Conversion {
    file_tree::EntryStatus source;
    file_tree::FileIdentity folder;  ///< the folder that the source was read in
    WrittenOutput output;
    std::optional<SkipReason> not_whole;
};

/// An output path as a file system that ignores case and Unicode forms sees it: the cautious guess where the
/// file system's own rules are unknown.
QString folded(const std::filesystem::path& path);

/// Which converted sources must stay, and why; the others may go: those whose WebP file is still the file that their
/// conversion wrote, whole and readable, and that share no output file with another source of the run. A WebP file
/// holds one picture, so no source of a group that meets in one file may go: a later run would find another one's
/// source gone and replace the file again. A replaced output leads to the source whose file now stands there, by
/// identity or by contents, whatever spelling of the name or its folder led there (case, Unicode forms, links); where
/// nothing can be read there, every source whose output name is the same when case and Unicode forms are ignored is
/// taken for that one. A source that failed meets a converted one when its output path is the same, or leads
/// to the converted one's file: once it converts, in a later run, it would replace that file.
std::vector<std::optional<SkipReason>> kept_back(
    const std::vector<std::optional<Conversion>>& conversions,
    const std::vector<std::optional<std::filesystem::path>>& failed_outputs);

/// Deletes a converted source, but only the very file that was read, in the very folder that it was read in: a
/// source saved again, replaced or swapped since is a different picture, and a folder that its path no longer
/// leads to is no longer the one picked; both stay. Nothing when the source went; why it stays otherwise.
std::optional<SkipReason> remove_source(const std::filesystem::path& source, const Conversion& conversion,
                                        const std::optional<std::filesystem::path>& within);

}  // namespace tarvelo::phototowebp
