#include "app/gui/megabytes_text.h"

#include <array>
#include <charconv>
#include <string_view>

#include <QString>

namespace tarvelo {

QString shortest_megabytes_text(double megabytes) {
    std::array<char, 400> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), megabytes,
                                       std::chars_format::fixed);
    std::string_view digits(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    QString text = QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
    if (digits.find('.') == std::string_view::npos) {
        text += QStringLiteral(".0");
    }
    return text;
}

}  // namespace tarvelo
