// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/utils/trash.h"

// The freedesktop.org side of the Recycle Bin, with the places it looks at laid open for tests.
namespace tarvelo::trash {

/// Where the trashes are looked for.
struct TrashPlaces {
    std::filesystem::path home_trash;                ///< empty when the user has no home folder
    std::vector<std::filesystem::path> volume_tops;  ///< the top folders of the mounted volumes
};

/// The home trash in XDG_DATA_HOME (by default ~/.local/share) and the mount points of the mount table,
/// or the tops given to `_use_volume_tops`; read afresh at each call.
TrashPlaces current_places();

/// The items of `files/` in the home trash and in every volume trash of this user, and the bytes of the
/// regular files in them; nothing when the home trash exists but cannot be read, or is refused: a link, or no
/// folder of its own (`file_tree::is_folder_of_its_own`). A volume trash that another user could have placed is
/// passed over.
std::optional<std::pair<std::int64_t, std::int64_t>> recycle_bin_status(const TrashPlaces& places);

/// Removes every item of those trashes and then its info file, and the size caches; true only when
/// everything went. A refused home trash is left whole, and the emptying fails.
bool empty_recycle_bin(const TrashPlaces& places);

/// From this call on, `current_places` gives these tops instead of reading the mount table (nothing: reads
/// it again), so that tests never reach a real volume. Call it before anything else of this module runs.
void _use_volume_tops(std::optional<std::vector<std::filesystem::path>> tops);

}  // namespace tarvelo::trash
