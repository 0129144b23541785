// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/megabytes_text.h"

#include <cstdint>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>
#include <QString>

#include "support/gui_helpers.h"

namespace tarvelo {
namespace {

// Checks the text that states how many megabytes a change of size saved, with two decimals and a
// minus sign when the new size is larger. A table of original size, new size and expected text
// feeds a single parameterized test. A megabyte here is 1 << 20, or 1048576 bytes.
constexpr std::uintmax_t megabyte = 1 << 20;
constexpr std::uintmax_t base = 50 * megabyte;  // the smaller side, so that either side can be larger

struct SavingCase {
    const char* label;
    std::uintmax_t original;
    std::uintmax_t now;
    const char* text;
};

// GoogleTest finds this function by its name and prints the label for a case instead of its raw
// bytes.
void PrintTo(const SavingCase& c, std::ostream* out) {
    *out << c.label;
}

class SavedMegabytesTest : public ::testing::TestWithParam<SavingCase> {};

TEST_P(SavedMegabytesTest, PrintsTheRoundedDifferenceWithTwoDecimals) {
    // The sizes are unsigned, so a plain original - now would wrap round to a huge number in the
    // rows where now is larger.
    EXPECT_EQ(megabytes_text::saved(GetParam().original, GetParam().now), QString::fromLatin1(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SavedMegabytesTest,
    ::testing::Values(SavingCase{"nothing saved", base, base, "0.00"}, SavingCase{"both empty", 0, 0, "0.00"},
                      SavingCase{"a quarter larger", base, base + megabyte / 4, "-0.25"},
                      SavingCase{"one byte larger", base, base + 1, "-0.00"},
                      SavingCase{"one byte saved", base + 1, base, "0.00"},
                      SavingCase{"an eighth saved, half to even below", base + megabyte / 8, base, "0.12"},
                      SavingCase{"three eighths saved, half to even above", base + 3 * megabyte / 8, base, "0.38"},
                      SavingCase{"five eighths saved", base + 5 * megabyte / 8, base, "0.62"},
                      SavingCase{"seven eighths saved", base + 7 * megabyte / 8, base, "0.88"},
                      SavingCase{"an eighth larger", base, base + megabyte / 8, "-0.12"},
                      SavingCase{"three eighths larger", base, base + 3 * megabyte / 8, "-0.38"},
                      SavingCase{"one byte short of an eighth", base + megabyte / 8 - 1, base, "0.12"},
                      SavingCase{"one byte past an eighth", base + megabyte / 8 + 1, base, "0.13"},
                      SavingCase{"one byte past a half hundredth", base + megabyte / 200 + 1, base, "0.01"},
                      SavingCase{"one byte short of a whole", base + megabyte - 1, base, "1.00"},
                      SavingCase{"a thousand", 1000 * megabyte, 0, "1000.00"},
                      SavingCase{"a thousand larger", 0, 1000 * megabyte, "-1000.00"},
                      SavingCase{"over a million", 1234567 * megabyte + megabyte / 2, 0, "1234567.50"},
                      SavingCase{"the whole range", std::numeric_limits<std::uintmax_t>::max(), 0, "17592186044416.00"},
                      SavingCase{"the whole range larger", 0, std::numeric_limits<std::uintmax_t>::max(),
                                 "-17592186044416.00"}));

}  // namespace
}  // namespace tarvelo
