#pragma once

// Table tests: an array of cases and one loop, in place of near-copies.

#include <gtest/gtest.h>

#include <cstddef>

namespace quorbel::testing {

// One case: an input and the result expected for it.
template <typename Input, typename Expected>
struct Case {
  Input input;
  Expected expected;
};

// Checks `function` on every case; a failure names the case's input.
template <typename Function, typename Input, typename Expected, std::size_t N>
void ExpectCases(const Function& function,
                 const Case<Input, Expected> (&cases)[N]) {
  for (const Case<Input, Expected>& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    EXPECT_EQ(function(c.input), c.expected);
  }
}

}  // namespace quorbel::testing
