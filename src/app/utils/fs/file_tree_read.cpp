// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <memory>
#include <utility>

#include "app/utils/fs/file_attributes_p.h"
#include "app/utils/fs/file_tree_p.h"

// The one whole read of a file, and a file held open to be read in parts, over the primitives that each platform
// gives.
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

struct OpenedFile::Held {
    FileToRead opened;
    FileAttributes attributes;
    mutable bool failed = false;  // a read failed: what a reader made of the rest is not the file
};

OpenedFile::OpenedFile(std::unique_ptr<Held> held) : held_(std::move(held)) {}
OpenedFile::OpenedFile(OpenedFile&& other) noexcept = default;
OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept = default;
OpenedFile::~OpenedFile() = default;

const EntryStatus& OpenedFile::status() const {
    return held_->opened.status;
}

const FileAttributes& OpenedFile::attributes() const {
    return held_->attributes;
}

bool OpenedFile::read_at(std::uintmax_t offset, char* data, std::size_t size) const {
    const FileRef file = ref_of(held_->opened.file);
    const bool read = seek_to(file, offset) && read_exactly(file, data, size);
    held_->failed = held_->failed || !read;
    return read;
}

// As after a whole read: every read answered, nothing past the size it had, then the same identity, size, and
// modification and change times as when it was opened. A failed read counts even where its reader carried on: Qt's
// readers may fill in what they could not read and still answer an image.
std::optional<EntryStatus> OpenedFile::still_as_opened() const {
    const FileRef file = ref_of(held_->opened.file);
    const EntryStatus& before = held_->opened.status;
    if (held_->failed || !seek_to(file, before.size) || !at_end(file)) {
        return std::nullopt;
    }
    const auto after = status_of(file);
    if (!after || after->identity != before.identity || after->size != before.size ||
        after->modified != before.modified || after->changed != before.changed) {
        return std::nullopt;
    }
    return after;
}

std::optional<OpenedFile> Folder::open_file(const Name& name, std::uintmax_t largest) const {
    auto opened = open_to_read(ref_of(native_), name);
    if (!opened || opened->status.size > largest) {
        return std::nullopt;
    }
    // Before the bytes: a read may give the file a new access time.
    FileAttributes attributes = read_attributes(ref_of(opened->file));
    return OpenedFile(std::make_unique<OpenedFile::Held>(OpenedFile::Held{std::move(*opened), std::move(attributes)}));
}

}  // namespace tarvelo::file_tree
