// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/downloads_controller.h"

#include "app/controllers/downloads_controller_p.h"

#include <ctime>
#include <string_view>

#include "app/controllers/megabytes.h"
#include "app/utils/fs/file_tree.h"
#include "app/utils/fs/folder_of_its_own.h"
#include "app/utils/system/downloads_folder.h"
#include "app/utils/system/home_folder.h"
#include "app/utils/system/local_time.h"

namespace tarvelo::downloads_controller {
namespace {

using file_tree::EntryKind;
using file_tree::EntryStatus;
using file_tree::Folder;
using file_tree::Name;
using std::chrono::system_clock;

// The folder that the platform names, else "Downloads" in the home; the refusals of the pass still apply to
// either (a folder that is the home or above it, or the top of a volume, is never cleaned).
std::filesystem::path downloads_path() {
    const std::filesystem::path home = home_folder::user_home();
    if (std::filesystem::path named = downloads_folder::named_downloads(home); !named.empty()) {
        return named;
    }
    return home.empty() ? std::filesystem::path{} : home / "Downloads";
}

system_clock::time_point system_now() {
    return system_clock::now();
}

// Local wall-clock date and time, to the microsecond, as microseconds since 1970-01-01 00:00 on the local
// calendar: two such values compare as their dates and times do, whatever offset each had.
std::optional<std::int64_t> local_wall_microseconds(system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = floor<microseconds>(time.time_since_epoch());
    const auto whole_seconds = floor<seconds>(micros);
    const auto local = local_time::local_calendar(static_cast<std::time_t>(whole_seconds.count()));
    if (!local) {
        return std::nullopt;
    }
    const year_month_day date{year{local->tm_year + 1900}, month{static_cast<unsigned>(local->tm_mon + 1)},
                              day{static_cast<unsigned>(local->tm_mday)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    const auto wall = sys_days{date}.time_since_epoch() + hours{local->tm_hour} + minutes{local->tm_min} +
                      seconds{local->tm_sec} + (micros - whole_seconds);
    return duration_cast<microseconds>(wall).count();
}

// A time as a user may be shown it: the clock's ends stand for times it cannot hold, which are no date of the file.
std::optional<system_clock::time_point> shown_time(const std::optional<system_clock::time_point>& modified) {
    if (!modified || *modified == system_clock::time_point::min() || *modified == system_clock::time_point::max()) {
        return std::nullopt;
    }
    return modified;
}

// A time that the platform could not tell is never old.
std::optional<bool> is_old(const std::optional<system_clock::time_point>& modified, const Clock& now) {
    return modified ? _is_old(*modified, now) : std::optional<bool>(false);
}

// The folder rule and the tree's size in one walk: the total bytes of its files when every file at any
// depth is old (a tree without files is old), nothing when one is not or the tree cannot be read.
std::optional<std::uintmax_t> old_folder_size(const Folder& parent, const Name& name, const Clock& now) {
    std::uintmax_t total = 0;
    const auto end = parent.walk(name, {.read_file_status = true, .unreadable = file_tree::Unreadable::fail},
                                 [&](const file_tree::WalkEntry& entry) {
                                     if (entry.kind != EntryKind::file) {
                                         return true;
                                     }
                                     const auto old = is_old(entry.status->modified, now);
                                     if (!old || !*old) {
                                         return false;
                                     }
                                     total = file_tree::add_bytes(total, entry.status->size);
                                     return true;
                                 });
    if (end != file_tree::WalkEnd::finished) {
        return std::nullopt;
    }
    return total;
}

// Windows keeps a hidden, system desktop.ini in every Downloads folder: the folder's own settings (the name
// Explorer shows it by in the user's language, its icon), not a download. Windows spells names in any case.
bool is_folders_own_settings(const Name& name, const EntryStatus& status) {
    constexpr std::string_view settings = "desktop.ini";
    if (!status.hidden_or_system || name.size() != settings.size()) {
        return false;
    }
    for (std::size_t at = 0; at < settings.size(); ++at) {
        const Name::value_type c = name[at];
        const Name::value_type lower = c >= 'A' && c <= 'Z' ? static_cast<Name::value_type>(c - 'A' + 'a') : c;
        if (lower != static_cast<Name::value_type>(settings[at])) {
            return false;
        }
    }
    return true;
}

enum class Selected { file, folder };

// Takes one selected entry with its size in bytes and its own status; answers false to end the pass as failed.
using TakeEntry =
    std::function<bool(const Folder&, const Name&, Selected, std::uintmax_t size, const EntryStatus& status)>;

// The selection shared by status and clean: each entry in the platform's order as the listing hands it over,
// none of it kept, so that a million entries cost one batch of the listing. Answers false when the pass failed.
bool for_each_old_entry(const std::filesystem::path& path, bool include_folders, const Clock& now,
                        const TakeEntry& take) {
    if (path.empty()) {
        return false;
    }
    const auto folder = Folder::open(path).folder;
    // One that leads to its home, above it or to the top of a file system holds the user's other files.
    if (!folder || !file_tree::is_folder_of_its_own(*folder, path)) {
        return false;
    }
    // An entry deleted by `take` is one the listing has handed over already, which leaves the rest as it was.
    return folder->list([&](const Name& name) {
        // Gone since the listing, a link that leads nowhere, or unreadable: passed over.
        const auto status = folder->status(name);
        if (!status || is_folders_own_settings(name, *status)) {
            return true;
        }
        if (status->kind == EntryKind::file) {
            const auto old = is_old(status->modified, now);
            if (!old) {
                return false;
            }
            return !*old || take(*folder, name, Selected::file, status->size, *status);
        }
        if (status->kind == EntryKind::folder && include_folders) {
            const auto size = old_folder_size(*folder, name, now);
            return !size || take(*folder, name, Selected::folder, *size, *status);
        }
        return true;
    }) == file_tree::WalkEnd::finished;
}

}  // namespace

const std::filesystem::path DOWNLOADS_PATH = downloads_path();

std::optional<bool> _is_old(system_clock::time_point timestamp, const Clock& now) {
    using namespace std::chrono;
    const system_clock::time_point current = now();

    // Local time differs from UTC by an offset that no zone has ever changed by as much as two days, so a
    // time that far from the limit is decided without converting it; the conversion costs more than the
    // status read of the file, and a time at the clock's far ends (where a file of 1601 is held) may not
    // convert at all. Only a current time far outside this range is left to the conversion.
    constexpr auto settled_margin = hours{48};
    constexpr auto range_start = sys_days{year{1971} / 1 / 1};
    constexpr auto range_end = sys_days{year{2200} / 1 / 1};
    const auto plain_limit = current - days{DAYS_OLD};
    if (current > range_start && current < range_end) {
        if (timestamp < plain_limit - settled_margin) {
            return true;
        }
        if (timestamp >= plain_limit + settled_margin) {
            return false;
        }
    }

    const auto current_wall = local_wall_microseconds(current);
    const auto modified_wall = local_wall_microseconds(timestamp);
    if (!current_wall || !modified_wall) {
        return std::nullopt;
    }
    constexpr std::int64_t limit_span = std::int64_t{DAYS_OLD} * 24 * 60 * 60 * 1'000'000;
    return *modified_wall < *current_wall - limit_span;
}

double _megabytes_rounded(std::uintmax_t bytes) {
    // Both operands are exact, so the quotient is the double nearest to the decimal figure.
    return static_cast<double>(megabytes::hundredths(bytes)) / 100.0;
}

DownloadsStatusRecord get_downloads_status(const std::filesystem::path& folder, bool include_folders,
                                           const Clock& now) {
    std::int64_t count = 0;
    std::uintmax_t bytes = 0;
    const bool ok =
        for_each_old_entry(folder, include_folders, now,
                           [&](const Folder&, const Name&, Selected, std::uintmax_t size, const EntryStatus&) {
                               ++count;
                               bytes = file_tree::add_bytes(bytes, size);
                               return true;
                           });
    if (!ok) {
        return {};
    }
    return {true, count, _megabytes_rounded(bytes)};
}

DownloadsCleanRecord clean_downloads(const std::filesystem::path& folder, bool include_folders, const Clock& now) {
    std::int64_t deleted = 0;
    const bool ok = for_each_old_entry(
        folder, include_folders, now,
        [&](const Folder& parent, const Name& name, Selected kind, std::uintmax_t, const EntryStatus&) {
            if (kind == Selected::folder) {
                // Each file's age is read again just before it goes: a download written into the folder
                // meanwhile stays, and so does every folder that still holds something. What cannot be
                // removed stays too, unreported.
                parent.remove_tree(name, [&now](const EntryStatus& entry) {
                    return entry.kind != EntryKind::file || is_old(entry.modified, now).value_or(false);
                });
            } else {
                // Its age is read again from the entry's own status, through what deletes it: a file saved again
                // since its selection stays, uncounted. A link goes as itself, judged through its target when
                // it was selected.
                const auto removal = parent.remove_file(name, [&now, &name](const EntryStatus& entry) {
                    if (is_folders_own_settings(name, entry)) {
                        return false;
                    }
                    return entry.kind == EntryKind::other ||
                           (entry.kind == EntryKind::file && is_old(entry.modified, now).value_or(false));
                });
                if (removal == file_tree::RemoveOutcome::failed) {
                    return false;
                }
                if (removal == file_tree::RemoveOutcome::kept) {
                    return true;
                }
            }
            ++deleted;
            return true;
        });
    if (!ok) {
        return {};
    }
    return {true, deleted};
}

DownloadsListing list_downloads(const std::filesystem::path& folder, bool include_folders, const Clock& now) {
    // The same selection as the status's; the list stops growing at its bound, the count goes on.
    DownloadsListing listing;
    std::int64_t count = 0;
    std::uintmax_t bytes = 0;
    const bool ok = for_each_old_entry(
        folder, include_folders, now,
        [&](const Folder&, const Name& name, Selected kind, std::uintmax_t size, const EntryStatus& status) {
            ++count;
            bytes = file_tree::add_bytes(bytes, size);
            if (listing.entries.size() < LISTED_ENTRIES) {
                listing.entries.push_back({std::filesystem::path(name), kind == Selected::folder,
                                           _megabytes_rounded(size), shown_time(status.modified)});
            }
            return true;
        });
    if (!ok) {
        return {};
    }
    listing.status = {true, count, _megabytes_rounded(bytes)};
    return listing;
}

DownloadsListing list_downloads(bool include_folders) {
    return list_downloads(DOWNLOADS_PATH, include_folders, system_now);
}

DownloadsStatusRecord get_downloads_status(bool include_folders) {
    return get_downloads_status(DOWNLOADS_PATH, include_folders, system_now);
}

DownloadsCleanRecord clean_downloads(bool include_folders) {
    return clean_downloads(DOWNLOADS_PATH, include_folders, system_now);
}

}  // namespace tarvelo::downloads_controller
