/*
 * Checks that DialogDue flips a bool held by reference and returns the new value, so errors in a
 * row alternate between a dialog and none.
 */
#include <gtest/gtest.h>

#include "common/EveryOtherError.h"

TEST(EveryOtherError, OfErrorsInARowEveryOtherBringsADialogAndTheContextsShareTheFlag) {
  bool flag = false;
  EveryOtherError start(flag);
  EXPECT_FALSE(start.LastShown());
  EXPECT_TRUE(start.DialogDue());
  EXPECT_TRUE(flag);
  EXPECT_FALSE(start.DialogDue());
  EXPECT_TRUE(start.DialogDue());
  // A second reporter of the same context continues the same alternation.
  EveryOtherError sameContext(flag);
  EXPECT_FALSE(sameContext.DialogDue());
  EXPECT_FALSE(start.LastShown());
  // MarkShown sets the shared flag, so the next DialogDue from either reporter turns it back and
  // returns false.
  start.MarkShown();
  EXPECT_TRUE(sameContext.LastShown());
  EXPECT_FALSE(sameContext.DialogDue());
}
