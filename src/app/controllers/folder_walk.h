#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

// The converter's walk over a picked folder tree.
namespace tarvelo::folder_walk {

/// A view of a name or path in the platform's own encoding.
using NameView = std::basic_string_view<std::filesystem::path::value_type>;

/// Called for each entry met: the path of its folder, ending in a separator, and its name.
using EntryVisitor = std::function<void(NameView folder, NameView name)>;

/// Visits every entry below `top` at any depth in the listings' order, a folder's contents right after the
/// folder itself. Links are visited as entries and never entered; a folder that cannot be listed is passed
/// over. `top` itself is entered (through a link too) but never visited.
void walk(const std::filesystem::path& top, const EntryVisitor& visit);

}  // namespace tarvelo::folder_walk
