// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/phototowebp_gathering.h"

#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "app/utils/fs/file_tree.h"
#include "app/utils/phototowebp.h"

namespace tarvelo::phototowebp_gathering {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t extension_count = std::size(phototowebp::SUPPORTED_EXTENSIONS);

using Groups = std::array<std::vector<fs::path>, extension_count>;
using Char = fs::path::value_type;

}  // namespace

Gathered gather(const fs::path& path) {
    if (const auto status = file_tree::status_at(path); status && status->kind == file_tree::EntryKind::file) {
        return {{path}, true};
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
            fs::path::string_type whole;
            whole.reserve(entry.folder.size() + entry.name.size());
            whole.append(entry.folder).append(entry.name);
            groups[*group].emplace_back(std::move(whole));
        }
        return true;
    });
    Gathered gathered;
    for (auto& group : groups) {
        gathered.images.insert(gathered.images.end(), std::make_move_iterator(group.begin()),
                               std::make_move_iterator(group.end()));
    }
    // A walk that ended early (its way back up lost) missed the rest of the tree as surely as a folder it
    // could not read.
    gathered.every_folder_listed = end == file_tree::WalkEnd::finished;
    return gathered;
}

}  // namespace tarvelo::phototowebp_gathering
