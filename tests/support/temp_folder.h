// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tarvelo::test_support {

/// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// Writes a file of `size` bytes, creating its parent folders.
void write_file(const std::filesystem::path& path, std::uintmax_t size = 0);

/// The names of a folder's entries, sorted.
std::vector<std::filesystem::path> sorted_names(const std::filesystem::path& folder);

/// Sets an entry's modification time as finely as the platform keeps it (1 ns on POSIX, 100 ns on Windows);
/// a link's own time when `of_link`.
void set_modified(const std::filesystem::path& path, std::chrono::system_clock::time_point time, bool of_link = false);

/// Sets an entry's modification time to whole seconds since 1970, also to times that the clock type cannot
/// hold; false when the platform refuses it.
bool set_modified_seconds(const std::filesystem::path& path, std::int64_t seconds);

/// An entry's modification time in whole seconds since 1970, as the file system keeps it; -1 on failure
/// reads as a time too, so the caller compares with what it set.
std::int64_t modified_seconds(const std::filesystem::path& path);

/// Sets the modification time of every entry in a tree, the top folder included.
void set_tree_modified(const std::filesystem::path& top, std::chrono::system_clock::time_point time);

/// True when the test can make symbolic links with the standard library: not under Wine, which makes none
/// through the Windows call.
bool can_make_symlinks();
inline constexpr const char* cannot_make_symlinks =
    "needs symbolic links, which Wine makes none of through the Windows call";

#ifdef _WIN32
/// Sets or clears the read-only attribute, which makes a file refuse a plain delete.
void set_read_only(const std::filesystem::path& path, bool read_only = true);

/// Makes a symbolic link at `link` to an existing `target`, a folder link when it is a folder. Wine makes
/// none through the Windows call, so there the host's own ln makes a Unix link, which Wine shows as one.
void make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);
#endif

}  // namespace tarvelo::test_support
