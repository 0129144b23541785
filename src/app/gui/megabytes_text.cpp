// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/megabytes_text.h"

#include <array>
#include <charconv>
#include <string_view>

#include <QString>

namespace tarvelo {

QString shortest_megabytes_text(double megabytes) {
    std::array<char, 400> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), megabytes, std::chars_format::fixed);
    std::string_view digits(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    QString text = QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
    if (digits.find('.') == std::string_view::npos) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString saved_megabytes_text(std::uintmax_t original_bytes, std::uintmax_t new_bytes) {
    // Integer arithmetic throughout: a double would already have rounded the quotient before the rounding
    // to hundredths, and the halves that must go to even are exact binary fractions of a megabyte.
    constexpr std::uintmax_t megabyte_shift = 20;
    constexpr std::uintmax_t fraction_mask = (std::uintmax_t{1} << megabyte_shift) - 1;
    const bool negative = new_bytes > original_bytes;
    const std::uintmax_t difference = negative ? new_bytes - original_bytes : original_bytes - new_bytes;

    const std::uintmax_t scaled_fraction = (difference & fraction_mask) * 100;  // below 100 * 2^20
    std::uintmax_t hundredths = (difference >> megabyte_shift) * 100 + (scaled_fraction >> megabyte_shift);
    const std::uintmax_t remainder = scaled_fraction & fraction_mask;
    const std::uintmax_t half = std::uintmax_t{1} << (megabyte_shift - 1);
    if (remainder > half || (remainder == half && hundredths % 2 == 1)) {
        ++hundredths;
    }

    QString text = negative ? QStringLiteral("-") : QString();
    text += QString::number(hundredths / 100);
    text += QLatin1Char('.');
    text += QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    return text;
}

}  // namespace tarvelo
