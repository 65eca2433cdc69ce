// Numbers written with decimal commas in a data row: the commas that stand
// directly between two digits, and the first such number as written.
#include <gtest/gtest.h>

#include <string>

#include "data/SeparatorNotes.h"

namespace {

TEST(SeparatorNotes, DecimalCommasOfARow) {
  const struct {
    const char* text;
    int count;
    const char* example;
  } cases[] = {
      {"1, 0,5, ., 70, 44,378", 2, "0,5"},
      {"1;-12,75;.;70", 1, "-12,75"},
      {"1 2 . 5,25", 1, "5,25"},
      {"1,0,4000,70,5", 4, "1,0"},  // bare commas: the caller weighs these
      {"1, 0, 4000, 70, .", 0, ""},
      {"1, 0 ,5, .", 0, ""},        // a blank beside the comma: a separator
      {"1, 2,5, ., 5.5", 0, ""},    // decimals written with a point
      {"1, 0.25, ., 70", 0, ""},
      {",5,", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DecimalCommas found = FindDecimalCommas(c.text);
    EXPECT_EQ(c.count, found.count);
    EXPECT_EQ(c.example, found.example);
  }
}

}  // namespace
