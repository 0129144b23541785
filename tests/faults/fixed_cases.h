// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Cases that once failed, written out in full (the generators change, and a seed then makes another case), and
// replayed at the start of every run.
namespace tarvelo::fault_tests {

struct FixedCase {
    const char* name;   ///< what --fixed NAME replays
    const char* kind;   ///< the kind that runs it: converter... or trash...
    std::size_t index;  ///< its number within that kind
    const char* shows;  ///< what went wrong
};

inline constexpr FixedCase FIXED_CASES[] = {
    {"edited-after-reading", "converter", 0, "a source saved again in place after it was read was deleted"},
    {"renamed-over-after-reading", "converter", 1,
     "a source saved aside and renamed over after it was read was deleted"},
    {"read-error-while-decoding", "converter", 2, "a BMP whose read failed while decoding became a partly black WebP"},
    {"shared-name-second-run", "converter", 3, "foto.jpg and foto.png: one of them deleted, the other lost next run"},
    {"shared-name-output-folder", "converter", 4, "a.jpg in two subfolders with an output folder: the same"},
    {"read-back-fails", "converter", 5, "a WebP file that could not be read back was counted converted"},
    {"kill-leaves-temporary", "converter", 6, "a kill left a temporary file that no later run removed"},
    {"fifo-at-open", "converter", 7, "a source swapped for a FIFO before its opening blocked the converter"},
    {"disk-shut-down", "converter-failing-disk", 8, "WebP files lost with the disk were counted converted"},
    {"kill-leaves-temporary-exfat", "converter-exfat", 9, "a kill left a temporary file on exFAT"},
    {"orphan-info-file", "trash", 0, "an info file without its item stayed, and the emptying answered success"},
    {"kill-leaves-orphan", "trash", 1, "a kill between an item and its info file left an orphan for ever"},
    {"immutable-info-file", "trash-immutable", 2, "an info file that cannot go failed once, then answered success"},
};

}  // namespace tarvelo::fault_tests
