// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// Cases that once failed, written out in full (the generators change, and a seed then makes another case), and
// replayed at the start of every run.
namespace tarvelo::fault_tests {

// Ties a name on the command line to a kind and a number that select one hand-written case. The
// table holds no case content: for the trash entries, trash_fixed_case takes the number alone and
// builds the tree and the fault in its switch, so a number here and a label there have to change
// together. One entry may stand for several runs: trash number 3 repeats its case with a kill at
// unlink calls 1 to 8, and number 7 with an error at open calls 1 to 24, both stopping at the
// first failure.
struct FixedCase {
    // Has to stay unique, or the name would no longer single out one entry. Like the other texts
    // here it points to a string literal, which lives as long as the program; compare it by
    // content, since == on two such pointers compares addresses.
    const char* name;   ///< what --fixed NAME replays
    // The suffix marks what a case needs around it: trash-immutable number 2 sets an immutable
    // info file, for which run_case mounts an ext4 volume, and trash-mounts numbers 5, 6 and 9
    // return a reason instead of a failure where mounting is not possible.
    const char* kind;   ///< the kind that runs it: converter..., downloads... or trash...
    // Counted across a family's variants, not afresh for each: trash, trash-immutable and
    // trash-mounts share 0 to 13, the downloads kinds 0 to 9, the converter kinds 0 to 22. A new
    // case takes the next free number of its family. In trash_fixed_case a number without a label
    // returns an empty outcome and runs nothing.
    std::size_t index;  ///< its number within that kind
    // Words the bad outcome, not the expected one: trash number 0 tells of success answered with
    // an orphaned info file left behind, which is just what check_run reports as a failure.
    const char* shows;  ///< what went wrong
};

// The number in an entry identifies its case, not the entry's place: the power-cut entries 12 and
// 13 stand after 22, so moving an entry does not change which case it names. The length follows
// from the initialisers, and inline makes all source files that include the header share one
// array.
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
    {"edited-at-end-of-read", "converter", 10,
     "a source saved again between its read and the status read after it was deleted in its edited form"},
    {"fresh-temporary-stays", "converter", 11, "a temporary file written within the hour was removed"},
    {"webp-cut-before-read-back", "converter", 14,
     "a WebP file cut short before it was read back: its source deleted all the same"},
    {"folder-swapped-for-link", "converter", 15,
     "a later source's folder swapped for a link to a folder outside: the picture there converted and deleted"},
    {"folder-moved-after-conversion", "converter", 16,
     "a source whose folder moved away once it was converted was counted converted, and was still there"},
    {"unreadable-folder-output-folder", "converter", 17,
     "a subfolder that could not be opened held a picture of the same WebP name: the other one deleted"},
    {"part-that-stays", "converter", 18,
     "a JPEG's comment, a PNG's text, a GIF's comment, a BMP's print size, a TIFF's page lost with their sources"},
    {"gif-cut-in-later-frame", "converter", 19,
     "an animated GIF cut inside its second frame's header was converted as a still and deleted"},
    {"private-notes-travel", "converter", 20,
     "a private photo with old times and the user's notes deleted, its WebP file readable by all, new, bare"},
    {"parts-that-travel", "converter", 21,
     "a JPEG's Extended XMP and a PNG's gamma were lost with their deleted sources"},
    {"failed-one-spelt-otherwise", "converter-exfat", 22,
     "on exFAT, a JPEG deleted whose WebP file a failed BMP of the same name spelt otherwise would write over"},
    {"power-cut-after-run", "converter-power-cut", 12, "a power cut after the run left empty WebP files, sources gone"},
    {"power-cut-output-elsewhere", "converter-power-cut", 13,
     "a power cut after the run lost a WebP file on another volume, its source gone"},
    {"saved-again-while-cleaned", "downloads", 0, "an old download saved again as the clean reached it was deleted"},
    {"renamed-over-while-cleaned", "downloads", 1,
     "an old download replaced by a new one as the clean reached it was deleted"},
    {"saved-again-in-old-folder", "downloads", 2,
     "a file saved again in an old folder as the clean reached it was deleted"},
    {"tmpfs-in-old-folder", "downloads-mounts", 3, "the files of a tmpfs mounted inside an old folder were deleted"},
    {"bind-in-old-folder", "downloads-mounts", 4, "the files of a folder bound inside an old folder were deleted"},
    {"link-to-folder-in-downloads", "downloads", 5, "a link to a folder outside was followed and its files deleted"},
    {"downloads-link-to-home", "downloads", 6, "a Downloads folder that is a link to the home: the home cleaned"},
    {"downloads-link-above-home", "downloads", 7,
     "a Downloads folder that is a link to the folder above the home: that folder cleaned"},
    {"downloads-mounted", "downloads-mounts", 8, "a file system mounted on Downloads itself: its old files cleaned"},
    {"far-future-download", "downloads", 9, "a download dated 2300, beyond the clock, was taken for old and deleted"},
    {"orphan-info-file", "trash", 0, "an info file without its item stayed, and the emptying answered success"},
    {"kill-leaves-orphan", "trash", 1, "a kill between an item and its info file left an orphan for ever"},
    {"immutable-info-file", "trash-immutable", 2, "an info file that cannot go failed once, then answered success"},
    {"trash-kill-at-each-step", "trash", 3, "an item whose info file went first was left without it by a kill"},
    {"fresh-orphan-info", "trash", 4, "an orphaned info file written a minute ago was removed before its item came"},
    {"tmpfs-in-trash-item", "trash-mounts", 5, "the files of a tmpfs mounted inside a trash item were deleted"},
    {"bind-in-trash-item", "trash-mounts", 6, "the files of a folder bound inside a trash item were deleted"},
    {"info-folder-unopened", "trash", 7,
     "an info folder that could not be opened beside an empty files/: its records stayed, the emptying said success"},
    {"home-trash-link-elsewhere", "trash", 8, "a home trash that is a link to a trash outside: that trash emptied"},
    {"home-trash-bound-to-home", "trash-mounts", 9,
     "the home bound on its own home trash: the home's files/ and info/ emptied"},
    {"shared-trash-not-sticky", "trash", 10,
     "a shared .Trash without the sticky bit: this user's folder in it emptied"},
    {"shared-trash-link", "trash", 11, "a shared .Trash that is a link to a sticky folder outside: emptied through it"},
    {"user-trash-of-another-user", "trash", 12,
     "a .Trash/$uid and a .Trash-$uid owned by another user (as root): both emptied"},
    {"user-trash-link", "trash", 13, "this user's folder in .Trash that is a link to a folder outside: emptied"},
};

}  // namespace tarvelo::fault_tests
