// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/megabytes_text.h"

#include <array>
#include <charconv>
#include <string_view>

#include <QString>

#include "app/controllers/megabytes.h"

namespace tarvelo::megabytes_text {

// Writes megabyte figures with a full stop whatever the locale: one function keeps the digits a
// double needs, the other puts its text together from whole hundredths.
QString shortest(double megabytes) {
    // Fixed notation has no exponent, so extreme doubles run past 300 characters; 400 holds them.
    std::array<char, 400> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), megabytes, std::chars_format::fixed);
    std::string_view digits(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    QString text = QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
    // A whole number comes without a point: 100 gives "100", then "100.0".
    if (digits.find('.') == std::string_view::npos) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString saved(std::uintmax_t original_bytes, std::uintmax_t new_bytes) {
    const bool negative = new_bytes > original_bytes;
    // The values are unsigned, so the smaller is taken from the larger to avoid wrapping round.
    const std::uintmax_t hundredths =
        megabytes::hundredths(negative ? new_bytes - original_bytes : original_bytes - new_bytes);

    QString text = negative ? QStringLiteral("-") : QString();
    text += QString::number(hundredths / 100);
    text += QLatin1Char('.');
    // Padded to two digits: 1205 hundredths give "12.05", not "12.5".
    text += QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    return text;
}

}  // namespace tarvelo::megabytes_text
