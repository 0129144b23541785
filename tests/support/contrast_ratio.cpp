// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/contrast_ratio.h"

#include <algorithm>
#include <cmath>

#include <QColor>

namespace tarvelo::test_support {
namespace {

// WCAG's relative luminance.
double luminance(const QColor& colour) {
    // Undoes the sRGB curve for one channel in 0 to 1; the darkest values lie on its straight
    // part.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

}  // namespace

// The order of the arguments does not matter. Black and white give 1.05 / 0.05 = 21.
double contrast_ratio(const QColor& a, const QColor& b) {
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

}  // namespace tarvelo::test_support
