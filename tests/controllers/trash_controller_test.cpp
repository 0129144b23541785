// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/controllers/trash_controller.h"

#include "app/controllers/trash_controller_p.h"

#include <ostream>

#include <gtest/gtest.h>

namespace tarvelo::trash_controller {
namespace {

using Query = std::optional<std::pair<std::int64_t, std::int64_t>>;

// Checks how a bin query's answer becomes a status record, and that emptying reports the outcome
// it was given. Each test hands the controller a lambda with a prepared answer. The status cases
// run through one parameterized test that compares the record field by field.
constexpr std::int64_t megabyte = 1 << 20;

struct StatusCase {
    const char* what;
    // The item count comes first, then the bytes: {3, 1048576} is expected as 3 items and 1.0
    // megabytes. No value stands for a failed query.
    Query answer;
    BinStatusRecord expected;
};

// GoogleTest finds this by the argument's namespace and shows the case's description in its
// messages.
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.what;
}

class StatusRecordTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusRecordTest, FollowsTheQuery) {
    const Query answer = GetParam().answer;
    const BinStatusRecord record = get_status([&] { return answer; });
    const BinStatusRecord& expected = GetParam().expected;
    EXPECT_EQ(record.ok, expected.ok);
    EXPECT_EQ(record.items, expected.items);
    EXPECT_EQ(record.size_mb, expected.size_mb);  // exact: the quotient is not rounded
}

// The sizes divide exactly by a power of two, so doubles can be compared for equality: 3407872 /
// 1048576 is 3.25.
INSTANTIATE_TEST_SUITE_P(
    Records, StatusRecordTest,
    ::testing::Values(
        StatusCase{
            "empty bin whatever total comes beside it", std::pair{std::int64_t{0}, 5 * megabyte}, {true, 0, 0.0}},
        StatusCase{"empty bin with no bytes", std::pair{std::int64_t{0}, std::int64_t{0}}, {true, 0, 0.0}},
        StatusCase{"one megabyte", std::pair{std::int64_t{3}, megabyte}, {true, 3, 1.0}},
        StatusCase{"half a megabyte", std::pair{std::int64_t{1}, megabyte / 2}, {true, 1, 0.5}},
        StatusCase{"one byte, unrounded", std::pair{std::int64_t{1}, std::int64_t{1}}, {true, 1, 1.0 / 1048576.0}},
        StatusCase{"items of no size", std::pair{std::int64_t{7}, std::int64_t{0}}, {true, 7, 0.0}},
        StatusCase{"large bin", std::pair{std::int64_t{123456}, 3 * megabyte + megabyte / 4}, {true, 123456, 3.25}},
        StatusCase{"query failed (S_FALSE, unreachable shell, unreadable home trash)",
                   std::nullopt,
                   {false, std::nullopt, std::nullopt}}));

TEST(EmptyRecordTest, SucceedsOnlyWhenTheEmptyingDid) {
    for (const bool emptied : {true, false}) {
        SCOPED_TRACE(emptied);
        EXPECT_EQ(empty_bin([&] { return emptied; }).success, emptied);
    }
}

}  // namespace
}  // namespace tarvelo::trash_controller
