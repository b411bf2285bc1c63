#include <gtest/gtest.h>

#include <string>

#include "tests/helpers.hpp"

// The row labels that name the test cases of a table.

namespace {

// A label that cannot name a test case stops the runner, saying which and
// why, before GoogleTest's own check would stop it without a word at the
// build's test discovery.
TEST(RowLabel, ThatCannotNameATestCaseStopsTheRunnerWithTheReason) {
  for (const std::string label :
       {"", "two words", "1st", "a-b", "caf\xc3\xa9"}) {
    EXPECT_DEATH(checked_label(label, 0), "is not a C identifier")
        << "the label \"" << label << "\"";
  }
  EXPECT_DEATH(
      {
        checked_label("same", 0);
        checked_label("other", 1);
        checked_label("same", 2);
      },
      "\"same\" \\(row 2\\) is the label of an earlier row");
}

TEST(RowLabel, ThatIsAnIdentifierNamesItsTestCase) {
  EXPECT_EQ(checked_label("_row_2", 0), "_row_2");
  // A new table starts again at index 0.
  EXPECT_EQ(checked_label("_row_2", 0), "_row_2");
}

}  // namespace
