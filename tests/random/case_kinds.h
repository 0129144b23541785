// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// The kinds of random case. Each builds its case from the seed alone, runs it against the code and the
// oracle, and answers the failure (empty when the case passed); a failure comes with the smallest tree
// that still fails.
namespace tarvelo::random_tests {

/// Downloads status and clean, both values of the folder box, against the oracle.
std::string downloads_case(std::uint64_t seed);

/// The Downloads cases that once failed, by number; empty past the last.
std::string downloads_regression_case(std::uint64_t index);

/// The same as a user whom permissions stop (root's child dropped to nobody), with folders that cannot
/// be listed, opened or written.
std::string downloads_unprivileged_case(std::uint64_t seed);

/// A clean while another thread writes new files into the tree: none of them may go.
std::string downloads_under_change_case(std::uint64_t seed);

/// The freedesktop trash's count, size and emptying.
std::string trash_case(std::uint64_t seed);

/// Conversion of random small images, whole, damaged or foreign, with colliding output names: every
/// source's picture survives as the untouched source or as a WebP file that decodes to it.
std::string converter_case(std::uint64_t seed);

/// The converter cases that once failed, by number; empty past the last.
std::string converter_regression_case(std::uint64_t index);

}  // namespace tarvelo::random_tests
