// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/utils/system/downloads_folder.h"

#include "app/utils/system/downloads_folder_p.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace tarvelo::downloads_folder {
namespace {

constexpr std::string_view variable = "XDG_DOWNLOAD_DIR";
constexpr std::string_view home_prefix = "$HOME";
// No user-dirs.dirs is near this size: a larger file is not one.
constexpr std::size_t largest_file = 1 << 20;

std::string_view without_blanks_before(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// The text between double quotes, as the shell reads it: a backslash takes the next character as it stands
// when that is one the shell escapes there. Nothing when the quotes are not closed or more follows them.
std::optional<std::string> double_quoted(std::string_view text) {
    if (text.empty() || text.front() != '"') {
        return std::nullopt;
    }
    std::string value;
    for (std::size_t at = 1; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            if (!without_blanks_before(text.substr(at + 1)).empty()) {
                return std::nullopt;
            }
            return value;
        }
        if (c == '\\' && at + 1 < text.size() &&
            std::string_view("\"\\$`").find(text[at + 1]) != std::string_view::npos) {
            ++at;
        }
        value += text[at];
    }
    return std::nullopt;
}

// The folder that one line names for the variable: nothing when the line is about another or its value is not
// one that xdg-user-dirs writes (which the desktop's file managers pass over too).
std::optional<std::filesystem::path> named_on_line(std::string_view line, const std::filesystem::path& home) {
    line = without_blanks_before(line);
    if (!line.starts_with(variable)) {
        return std::nullopt;
    }
    line = without_blanks_before(line.substr(variable.size()));
    if (!line.starts_with('=')) {
        return std::nullopt;
    }
    const auto value = double_quoted(without_blanks_before(line.substr(1)));
    if (!value) {
        return std::nullopt;
    }
    // Only "$HOME/..." and absolute paths: the shell's other expansions are not followed.
    std::filesystem::path folder;
    if (std::string_view(*value).starts_with(home_prefix)) {
        const std::string_view rest = std::string_view(*value).substr(home_prefix.size());
        if (home.empty() || (!rest.empty() && rest.front() != '/')) {
            return std::nullopt;
        }
        folder = home / std::filesystem::path(rest).relative_path();
    } else if (value->starts_with('/')) {
        folder = *value;
    } else {
        return std::nullopt;
    }
    return folder.lexically_normal();
}

// A path without the separator that ends it, so that "/home/ana/" is "/home/ana".
std::filesystem::path without_trailing_separator(const std::filesystem::path& path) {
    return path.has_filename() || path == path.root_path() ? path : path.parent_path();
}

}  // namespace

std::filesystem::path download_dir_in(std::string_view user_dirs, const std::filesystem::path& home) {
    std::filesystem::path named;
    while (!user_dirs.empty()) {
        const auto end = user_dirs.find('\n');
        const std::string_view line = user_dirs.substr(0, end);
        user_dirs = end == std::string_view::npos ? std::string_view{} : user_dirs.substr(end + 1);
        if (auto folder = named_on_line(line, home)) {
            named = std::move(*folder);  // the shell keeps the last assignment
        }
    }
    named = without_trailing_separator(named);
    if (!named.empty() && named == without_trailing_separator(home.lexically_normal())) {
        return {};  // xdg-user-dirs' way of saying that the folder is disabled
    }
    return named;
}

std::filesystem::path named_downloads(const std::filesystem::path& home) {
    // XDG_CONFIG_HOME counts only when absolute, as the base directory rules say; ~/.config otherwise.
    std::filesystem::path config;
    if (const char* set = std::getenv("XDG_CONFIG_HOME"); set != nullptr && *set == '/') {
        config = set;
    } else if (!home.empty()) {
        config = home / ".config";
    } else {
        return {};
    }
    std::ifstream file(config / "user-dirs.dirs", std::ios::binary);
    std::string text;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (text.size() > largest_file) {
            return {};
        }
    }
    return download_dir_in(text, home);
}

}  // namespace tarvelo::downloads_folder
