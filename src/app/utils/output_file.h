// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

// File work of the WebP engine: sources are opened by their own path values (whatever bytes their names
// hold), and an output file replaces its target only once it is complete and on disk.
namespace tarvelo::output_file {

/// What tells one file from every other on the machine, whatever names it has: the device and inode number,
/// or on Windows the volume's serial number and the file's index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity of the entry at `path` itself (a link is not followed); nothing when it cannot be read.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

/// Opens a file for reading in binary mode; null when it cannot be opened.
std::FILE* open_for_reading(const std::filesystem::path& path);

/// A new, hidden file in the target's folder that takes the target's place only when committed; dropped
/// with everything written to it otherwise. Moves, never copies.
class PendingFile {
public:
    /// Creates the temporary file; nothing when the folder refuses it.
    static std::optional<PendingFile> create(const std::filesystem::path& target);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    /// Appends bytes; false on any failure, after which commit fails too.
    bool write(const void* data, std::size_t size);

    /// Flushes the contents to disk and renames the file over the target, which is replaced in one step
    /// (a link standing there is replaced, never followed). Answers the identity of the file now at the
    /// target; nothing leaves the target as it was.
    std::optional<FileIdentity> commit();

private:
    PendingFile(std::filesystem::path target, std::filesystem::path temporary, int descriptor)
        : target_(std::move(target)), temporary_(std::move(temporary)), descriptor_(descriptor) {}
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int descriptor_ = -1;
    bool failed_ = false;
};

/// Flushes a folder's own entries to disk, so that a rename inside it survives a crash.
bool sync_folder(const std::filesystem::path& folder);

}  // namespace tarvelo::output_file
