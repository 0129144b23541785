// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tarvelo::test_support {

/// The most memory that the process has held so far (its peak resident set), in megabytes.
long peak_memory_megabytes();

}  // namespace tarvelo::test_support
