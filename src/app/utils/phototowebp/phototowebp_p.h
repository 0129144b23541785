// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

// The converter's pieces that its two files share.
namespace tarvelo::phototowebp {

/// The output file's name: the source's name with its last suffix replaced by ".webp" (added when it has none).
std::filesystem::path _webp_name(const std::filesystem::path& source);

}  // namespace tarvelo::phototowebp
