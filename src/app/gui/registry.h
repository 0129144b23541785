// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

class QFrame;
class QString;
class QWidget;

// The catalogue of utilities: what the window shows, in order, and what the search box matches.
namespace tarvelo::registry {

/// One utility: its identifier, its Spanish name and search keywords (UTF-8, lower-case keywords), and
/// the card that shows it, built inside the holder it is given.
struct UtilityEntry {
    std::string_view id;
    std::string_view name;
    std::span<const std::string_view> keywords;
    QFrame* (*view)(QWidget* holder);
};

/// Every utility, in the order of the window.
extern const std::span<const UtilityEntry> UTILITIES;

/// The name and the keywords joined by single spaces, lower-cased: what a query is looked for in.
QString search_text(const UtilityEntry& entry);

/// What the search box holds, lower-cased and trimmed.
QString query_from(const QString& typed);

/// True when the query is empty or stands anywhere in the search text, as typed: no word splitting.
bool matches_query(const QString& search_text, const QString& query);

}  // namespace tarvelo::registry
