// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/phototowebp_gathering.h"

#include <array>
#include <utility>

#include "app/utils/fs/file_tree.h"
#include "app/utils/phototowebp.h"

namespace tarvelo::phototowebp_gathering {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t extension_count = std::size(phototowebp::SUPPORTED_EXTENSIONS);

using Groups = std::array<file_tree::PathList, extension_count>;

}  // namespace

Gathered gather(const fs::path& path) {
    if (const auto status = file_tree::status_at(path); status && status->kind == file_tree::EntryKind::file) {
        Gathered alone;
        alone.images.push_back({}, path.native());
        return alone;
    }
    // One walk, each entry put in the group of its extension: the same list as one walk per extension.
    Groups groups;
    // A folder that cannot be listed adds nothing; the walk goes on with the rest. A volume mounted below the
    // picked folder is part of what the user picked: the converter removes no tree and deletes a source only
    // once its WebP file is written, so nothing speaks for leaving it out (links are still never entered).
    const file_tree::WalkRules rules{.read_file_status = false,
                                     .unreadable = file_tree::Unreadable::pass_over,
                                     .other_file_systems = file_tree::OtherFileSystems::enter};
    const file_tree::WalkEnd end = file_tree::walk(path, rules, [&groups](const file_tree::WalkEntry& entry) {
        if (const auto group = phototowebp::extension_ending(entry.name)) {
            groups[*group].push_back(entry.folder, entry.name);
        }
        return true;
    });
    Gathered gathered;
    gathered.images = std::move(groups.front());
    for (std::size_t i = 1; i < groups.size(); ++i) {
        gathered.images.append(groups[i]);
        groups[i] = {};  // given back before the next group is copied
    }
    // A walk that ended early (its way back up lost) missed the rest of the tree as surely as a folder it
    // could not read.
    gathered.every_folder_listed = end == file_tree::WalkEnd::finished;
    return gathered;
}

}  // namespace tarvelo::phototowebp_gathering
