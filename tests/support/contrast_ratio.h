// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QColor;

namespace tarvelo::test_support {

/// WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast_ratio(const QColor& a, const QColor& b);

}  // namespace tarvelo::test_support
