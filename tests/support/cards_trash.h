// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace tarvelo::test_support {

/// The freedesktop.org trash that the cards' Trash card reads, in which the GUI tests put items: the home
/// trash of the suite's temporary home, or under Wine the bin of the disposable Wine home that shell32
/// keeps in the host's XDG trash. Empty when the tests may not touch it; `cards_trash_refusal` says why.
std::filesystem::path cards_trash_folder();

extern const char* const cards_trash_refusal;

/// Where the bin differs from a plain freedesktop.org trash, why; null where it does not. Wine's shell32 leaves a
/// folder in its bin when emptying it, and reads a bin made unreadable after its first query as empty.
extern const char* const cards_trash_keeps_folders;
extern const char* const cards_trash_hides_later_damage;

}  // namespace tarvelo::test_support
