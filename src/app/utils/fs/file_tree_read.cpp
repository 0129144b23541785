// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "app/utils/fs/file_attributes_p.h"
#include "app/utils/fs/file_tree_p.h"

// The one whole read of a file, over the primitives that each platform gives.
namespace tarvelo::file_tree {

std::optional<FileContents> read_whole_file(FolderRef folder, const Name& name, std::uintmax_t largest,
                                            const HeadCheck& head) {
    const auto opened = open_to_read(folder, name);
    if (!opened || opened->status.size > largest) {
        return std::nullopt;
    }
    const FileRef file = ref_of(opened->file);
    const EntryStatus& before = opened->status;
    // The head first, into a buffer of its own size: a file that the check refuses costs no more than that.
    const auto size = static_cast<std::size_t>(before.size);
    FileContents contents;
    // Before the bytes: the read itself may give the file a new access time.
    contents.attributes = read_attributes(file);
    contents.bytes.resize(std::min(size, head.size));
    if (!read_exactly(file, contents.bytes.data(), contents.bytes.size()) ||
        (head.accepts && !head.accepts(contents.bytes))) {
        return std::nullopt;
    }
    const std::size_t head_length = contents.bytes.size();
    contents.bytes.resize(size);
    // A file cut short, grown or rewritten while it was read is not the file that its status describes: same
    // identity, size, and modification and change times before and after.
    if (!read_exactly(file, contents.bytes.data() + head_length, size - head_length) || !at_end(file)) {
        return std::nullopt;
    }
    const auto after = status_of(file);
    if (!after || after->identity != before.identity || after->size != before.size ||
        after->modified != before.modified || after->changed != before.changed) {
        return std::nullopt;
    }
    contents.status = *after;
    return contents;
}

}  // namespace tarvelo::file_tree
