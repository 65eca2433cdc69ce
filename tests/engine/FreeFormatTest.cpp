// Free-format records and the E edit descriptor of the engine's lines.
#include <gtest/gtest.h>

#include "engine/FreeFormat.h"

namespace {

TEST(FreeFormatTest, RealsTake25ColumnsWith17SignificantDigits) {
  struct Case {
    double v;
    const char* text;
  };
  // Each expected text is 26 characters: one separating blank, then the 25 columns. Fixed notation
  // leaves the last five blank, where an exponent such as E-003 would stand. The cases sit on both
  // sides of the switch: 0.1 and 99999999999999984 stay fixed, while 0.002, zero and -1e17 take an
  // exponent.
  const Case cases[] = {
      {0.5, "  0.50000000000000000     "},
      {2.0, "   2.0000000000000000     "},
      {-123.456, "  -123.45600000000000     "},
      {0.1, "  0.10000000000000001     "},
      {0.002, "   2.0000000000000000E-003"},
      {0.0, "   0.0000000000000000E+000"},
      {-1e17, "  -1.0000000000000000E+017"},
      {1e300, "   1.0000000000000001E+300"},
      {99999999999999984.0, "   99999999999999984.     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FreeRecord().real(c.v).str(), c.text);
  }
}

TEST(FreeFormatTest, ItemsAreSeparatedByOneBlankExceptTextAfterText) {
  EXPECT_EQ(FreeRecord().integer(5).text(" iflagnp ").str(), "           5  iflagnp ");
  // The integer fills 11 columns after its separating blank, so nine blanks precede -12.
  EXPECT_EQ(FreeRecord().text("a").text("b").integer(-12).text("c").str(),
            " ab         -12 c");
  EXPECT_EQ(FreeRecord().str(), "");
}

TEST(FreeFormatTest, EditDescriptorE) {
  EXPECT_EQ(FortranEFormat(1.0, 13, 6), " 0.100000E+01");
  EXPECT_EQ(FortranEFormat(-0.000123456789, 13, 6), "-0.123457E-03");
  EXPECT_EQ(FortranEFormat(0.0, 13, 6), " 0.000000E+00");
  EXPECT_EQ(FortranEFormat(12.3456789, 16, 8), "  0.12345679E+02");
  // A three-digit exponent drops the E, keeping the exponent part four characters wide.
  EXPECT_EQ(FortranEFormat(1.7976931348623157e308, 13, 6), " 0.179769+309");
  // 0.100000E+01 needs 12 columns, so a width of 8 is filled with asterisks.
  EXPECT_EQ(FortranEFormat(1.0, 8, 6), "********");
}

}  // namespace
