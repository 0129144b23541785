// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/output_file.h"

#include <atomic>
#include <random>
#include <string>
#include <utility>

#include "app/utils/output_file_p.h"

namespace tarvelo::output_file {
namespace {

// A name that no other run picks by chance; the exclusive create settles any clash that remains. Its length
// does not depend on the target's, so a target whose name fills the file system's limit still gets one.
std::string temporary_name() {
    static const unsigned seed = std::random_device{}();
    static std::atomic<unsigned> counter{0};
    std::minstd_rand generator(seed ^ (counter.fetch_add(1) * 2654435761U));
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(12, 'x');
    for (char& letter : suffix) {
        letter = letters[generator() % (sizeof letters - 1)];
    }
    return ".tarvelo-" + suffix + ".tmp";
}

}  // namespace

std::optional<PendingFile> PendingFile::create(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path temporary = folder / temporary_name();
        const NewFile file = create_new_file(temporary);
        if (file.descriptor >= 0) {
            return PendingFile(target, std::move(temporary), file.descriptor);
        }
        if (!file.name_taken) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      failed_(other.failed_) {}

// A successful commit has already set file_ to `none`, so discard then returns at once and leaves
// the target alone.
PendingFile::~PendingFile() {
    discard();
}

void PendingFile::discard() {
    if (descriptor_ >= 0) {
        drop_new_file(std::exchange(descriptor_, -1), temporary_);
    }
}

}  // namespace tarvelo::output_file
