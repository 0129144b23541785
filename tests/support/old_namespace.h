#pragma once

// The suites under tests/controllers/ and tests/utils/ still reach these helpers by their old namespace name,
// which shadows GoogleTest's `testing` inside `tarvelo`. This keeps them building until they say
// `test_support`; then it goes.
namespace tarvelo::test_support {}

namespace tarvelo::testing {
using namespace test_support;
}  // namespace tarvelo::testing
