// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/fs/output_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/utils/fs/file_attributes_p.h"
#include "app/utils/fs/output_file_p.h"

namespace tarvelo::output_file {
namespace {

using Char = std::filesystem::path::value_type;

// Gives out and recognises temporary names, and holds the parts of the pending output file that do
// not depend on the platform. A file is created without a name if the folder allows it and under a
// random name otherwise; carry then records attributes and flags that the platform's write and
// commit go on to use. The sweep for leftovers relies on the same pattern the generator builds, so
// both work from the constants here and must change together.
constexpr std::string_view name_start = ".tarvelo-";
constexpr std::string_view name_end = ".tmp";
constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
// With the 9 characters before and 4 after, each name is 25 characters long.
constexpr std::size_t random_letters = 12;

// A leftover may still be written by another instance of the program: only an hour without a write tells
// that nobody is writing it any more.
constexpr auto leftover_age = std::chrono::hours{1};

// Given both ends of each range, std::equal also rejects texts of different length.
bool matches(file_tree::NameView text, std::string_view ascii) {
    return std::equal(ascii.begin(), ascii.end(), text.begin(), text.end(),
                      [](char wanted, Char c) { return Char(static_cast<unsigned char>(wanted)) == c; });
}

}  // namespace

file_tree::Name temporary_name() {
    static const unsigned seed = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    // The seed is drawn once per process; the atomic counter gives each call its own value, so
    // that concurrent calls start from different seeds.
    std::minstd_rand generator(seed ^ (counter.fetch_add(1) * 2654435761U));
    file_tree::Name name(name_start.begin(), name_start.end());
    for (std::size_t i = 0; i < random_letters; ++i) {
        name.push_back(Char(static_cast<unsigned char>(letters[generator() % letters.size()])));
    }
    name.append(name_end.begin(), name_end.end());
    return name;
}

bool is_temporary_name(file_tree::NameView name) {
    // Checked first, so that the substr calls below stay within the name.
    if (name.size() != name_start.size() + random_letters + name_end.size()) {
        return false;
    }
    const file_tree::NameView middle = name.substr(name_start.size(), random_letters);
    return matches(name.substr(0, name_start.size()), name_start) &&
           matches(name.substr(name.size() - name_end.size()), name_end) &&
           std::all_of(middle.begin(), middle.end(), [](Char c) {
               // Made unsigned and limited to ASCII before narrowing: a wide character 0x161 would
               // otherwise be cut to 0x61 and pass as an "a".
               const auto code = static_cast<std::make_unsigned_t<Char>>(c);
               return code < 0x80U && letters.find(static_cast<char>(code)) != std::string_view::npos;
           });
}

std::optional<PendingFile> PendingFile::create(file_tree::Folder folder, const std::filesystem::path& target) {
    if (is_refused_target(target)) {
        return std::nullopt;
    }
    const file_tree::FolderRef in = file_tree::ref_of(folder.native_);
    if (file_tree::NativeHandle file = create_unnamed_file(in)) {
        return PendingFile(target, std::move(folder), std::move(file), {});
    }
    const std::filesystem::path folder_path = target.parent_path();
    // Only a name already in use is worth another try; any other refusal would meet the next name
    // too, so it ends the loop. The folder is moved only on a path that returns, so `in` stays
    // open throughout.
    for (int attempt = 0; attempt < 16; ++attempt) {
        file_tree::Name temporary = temporary_name();
        NewFile created = create_named_file(in, folder_path, temporary);
        if (created.file) {
            return PendingFile(target, std::move(folder), std::move(created.file), std::move(temporary));
        }
        if (!created.name_taken) {
            break;
        }
    }
    return std::nullopt;
}

std::optional<PendingFile> PendingFile::create(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    // A bare file name has an empty parent path, which stands for the current folder.
    auto opened = file_tree::Folder::open(folder.empty() ? std::filesystem::path(".") : folder).folder;
    return opened ? create(std::move(*opened), target) : std::nullopt;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      temporary_(std::move(other.temporary_)),
      times_(std::move(other.times_)),
      failed_(other.failed_),
      carried_all_(other.carried_all_) {}

// Applies the attributes to the open file now and keeps the times for commit. Both flags only ever
// worsen: a later success cannot undo an earlier failure.
void PendingFile::carry(const file_tree::FileAttributes& attributes) {
    if (!file_) {
        return;
    }
    const file_tree::Carried carried = file_tree::carry_attributes(file_tree::ref_of(file_), attributes);
    failed_ = failed_ || carried == file_tree::Carried::failed;
    carried_all_ = carried_all_ && carried == file_tree::Carried::all && !attributes.held_back;
    times_.permissions = attributes.permissions;
    times_.times = attributes.times;
    // With no times to give, commit skips that step, so the loss is recorded here.
    carried_all_ = carried_all_ && !times_.times.empty();
}

PendingFile::~PendingFile() {
    discard();
}

void remove_leftovers(const std::filesystem::path& folder) {
    if (const auto opened = file_tree::Folder::open(folder).folder) {
        remove_leftovers(*opened);
    }
}

void remove_leftovers(const file_tree::Folder& folder) {
    const auto names = folder.names();
    if (!names) {
        return;
    }
    // One limit for the whole sweep: at 12:00 a file written at 10:59 goes, one written at exactly
    // 11:00 stays.
    const auto written_before = std::chrono::system_clock::now() - leftover_age;
    for (const file_tree::Name& name : *names) {
        if (!is_temporary_name(name)) {
            continue;
        }
        // The name alone is not enough: an entry that is no regular file, or whose time is
        // unknown, is kept.
        folder.remove_file(name, [&](const file_tree::EntryStatus& entry) {
            return entry.kind == file_tree::EntryKind::file && entry.modified && *entry.modified < written_before;
        });
    }
}

}  // namespace tarvelo::output_file
