// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "app/controllers/phototowebp_controller.h"

// Which sources a conversion passed over, and why: the details behind its completion message.
namespace tarvelo::skipped_details {

/// At most this many paths are listed; the rest are counted.
inline constexpr int LINE_LIMIT = 300;

/// The skipped sources of a run in the system's own form, one a line, grouped under why each was skipped, the
/// groups in a fixed order; after LINE_LIMIT paths, how many more there are. Empty when none was skipped.
QString text(const phototowebp::PhotoToWebPResult& result);

}  // namespace tarvelo::skipped_details
