// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

// The system's Recycle Bin, all drives or volumes together: the Windows shell on Windows, the
// freedesktop.org trashes elsewhere. Nothing else in the app reaches it.
namespace tarvelo::trash {

/// The item count and the total bytes, count first; nothing when the query failed.
std::optional<std::pair<std::int64_t, std::int64_t>> recycle_bin_status();

/// Empties the Recycle Bin without asking, showing or sounding anything; true only when it all went.
bool empty_recycle_bin();

}  // namespace tarvelo::trash
