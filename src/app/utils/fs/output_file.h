// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/utils/fs/file_tree.h"

// The converter's output file: written aside in its target's folder and put in the target's place only once
// it is complete and on disk, so that a target is never left half written.
namespace tarvelo::output_file {

/// A new file in the target's folder that takes the target's place only when committed; dropped with
/// everything written to it otherwise. Where the file system allows, it has no name until the commit, so
/// that a process killed meanwhile leaves nothing behind. Moves, never copies.
class PendingFile {
public:
    /// Creates the file in `folder`, the open folder that `target` lies in; nothing when the folder refuses it.
    static std::optional<PendingFile> create(file_tree::Folder folder, const std::filesystem::path& target);

    /// Creates the file in the folder that the target's path leads to.
    static std::optional<PendingFile> create(const std::filesystem::path& target);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    /// Gives the file the permissions (less the user's umask) and extras of the file it is made of, before a
    /// byte of it is written, and that file's times at the commit, once it no longer has a temporary name that
    /// a sweep of old leftovers could take it by. Permissions that cannot be given fail the commit.
    void carry(const file_tree::FileAttributes& attributes);

    /// Whether the file holds all the attributes carried to it; final once committed.
    bool carried_all() const { return carried_all_; }

    /// Appends bytes; false on any failure, after which commit fails too.
    bool write(const void* data, std::size_t size);

    /// Flushes the contents to disk, renames the file over the target, which is replaced in one step (a
    /// link standing there is replaced, never followed), and flushes the rename to disk. Answers the identity
    /// of the file now at the target; nothing leaves the target as it was, or, when only the last flush
    /// failed, in place but not known to be on disk.
    std::optional<file_tree::FileIdentity> commit();

private:
    PendingFile(std::filesystem::path target, file_tree::Folder folder, file_tree::NativeHandle file,
                file_tree::Name temporary)
        : target_(std::move(target)),
          folder_(std::move(folder)),
          file_(std::move(file)),
          temporary_(std::move(temporary)) {}
    void discard();

    std::filesystem::path target_;
    file_tree::Folder folder_;         // the target's folder
    file_tree::NativeHandle file_;     // the file being written, open until the commit or discard
    file_tree::Name temporary_;        // its name in the folder; empty while it has none
    file_tree::FileAttributes times_;  // the times to give it at the commit, if any
    bool failed_ = false;
    bool carried_all_ = true;
};

/// Removes from `folder` what a run of this program that was killed midway left behind: regular files with
/// exactly the name pattern of its temporary files (never a link), not written to in the last hour.
void remove_leftovers(const file_tree::Folder& folder);
void remove_leftovers(const std::filesystem::path& folder);

}  // namespace tarvelo::output_file
