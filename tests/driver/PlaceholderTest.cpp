/*
 * Checks that reaching a placeholder ends the process with status 1, naming it.
 */
#include <gtest/gtest.h>

#include "driver/Placeholder.h"

TEST(PlaceholderTest, ReachedPlaceholderExitsWithStatusOneAndSaysWhat) {
  EXPECT_EXIT(PlaceholderReached("the widget"), testing::ExitedWithCode(1),
              "Error: the widget is not available in this build.\n");
}
