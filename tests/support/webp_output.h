// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>

namespace tarvelo::test_support {

/// Where the converter writes a source's WebP file, spelled out from its rules rather than taken from its code:
/// the source's name less its last suffix (from a full stop that is neither its first nor its last character)
/// with ".webp", in the output folder or beside the source.
std::filesystem::path webp_output_of(const std::filesystem::path& source,
                                     const std::optional<std::filesystem::path>& output_dir);

}  // namespace tarvelo::test_support
