/*
 * Checks, character for character, the text that the formatter builds for Fortran-style output. A
 * Record is filled by chained Real, Int and Text calls and read with Str, so the blanks between
 * items depend on their kinds and order. The field functions stand alone: each takes a value and a
 * width, some also a digit count, and returns a single field.
 */
#include <gtest/gtest.h>

#include "ode/FortranFormat.h"

using namespace fortfmt;

// Expected lines are gfortran's list-directed output of the same values
// (fixtures/list_directed.f90): a leading blank, then the 25-column field.
TEST(FortranFormatTest, ListDirectedDoublesMatchTheFortranRuntime) {
  // Values from 0.1 up to below 1e17, and zero, print in fixed form with five blanks where the
  // exponent would stand; others take a three-digit exponent. The literal 9.9999999999999999e16 is
  // already 1e17 as a double, hence its exponent.
  struct Case {
    double value;
    const char* line;
  } cases[] = {
      {1.0, "   1.0000000000000000     "},
      {0.5, "  0.50000000000000000     "},
      {0.0, "   0.0000000000000000     "},
      {-2.5, "  -2.5000000000000000     "},
      {123.456, "   123.45600000000000     "},
      {1.0e17, "   1.0000000000000000E+017"},
      {0.05, "   5.0000000000000003E-002"},
      {0.1, "  0.10000000000000001     "},
      {9.9999999999999999e16, "   1.0000000000000000E+017"},
      {-3.0e-200, "  -2.9999999999999999E-200"},
      {6.02214076e23, "   6.0221407599999999E+023"},
      {0.09999999999999999, "   9.9999999999999992E-002"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Record().Real(c.value).Str(), c.line) << c.value;
  }
}

TEST(FortranFormatTest, RecordItemsAreSpacedAsListDirectedOutput) {
  EXPECT_EQ(Record().Text("DLSODE ERROR: NEQ = ").Int(5).Text(" less than 1.").Str(),
            " DLSODE ERROR: NEQ =            5  less than 1.");
  // Neighbouring texts join without a blank, while a text after a number gets one. The integer
  // fills twelve columns: ten blanks and "-7".
  EXPECT_EQ(Record().Text("A").Text("B").Real(2.0).Text("C").Int(-7).Str(),
            " AB   2.0000000000000000      C          -7");
  // An integer after a text: one blank, then ten blanks and the digit.
  EXPECT_EQ(Record().Text("x").Int(5).Str(), " x" + std::string(11, ' ') + "5");
  EXPECT_EQ(Record().Text("  ").Str(), "   ");
  // The engine's console lines: an integer setting and its label.
  EXPECT_EQ(Record().Int(5).Text(" iflagnp ").Str(), "           5  iflagnp ");
  EXPECT_EQ(Record().Text("a").Text("b").Int(-12).Text("c").Str(), " ab         -12 c");
  // A record without items is an empty line.
  EXPECT_EQ(Record().Str(), "");
}

TEST(FortranFormatTest, ListDirectedDoublesAtTheEdgesOfTheFixedRange) {
  EXPECT_EQ(Record().Real(0.002).Str(), "   2.0000000000000000E-003");
  EXPECT_EQ(Record().Real(-1e17).Str(), "  -1.0000000000000000E+017");
  EXPECT_EQ(Record().Real(1e300).Str(), "   1.0000000000000001E+300");
  // The largest double below 1e17: its 17 digits use up the precision, leaving a bare point.
  EXPECT_EQ(Record().Real(99999999999999984.0).Str(), "   99999999999999984.     ");
}

TEST(FortranFormatTest, EditDescriptorE) {
  EXPECT_EQ(EField(1.0, 13, 6), " 0.100000E+01");
  EXPECT_EQ(EField(-0.000123456789, 13, 6), "-0.123457E-03");
  EXPECT_EQ(EField(0.0, 13, 6), " 0.000000E+00");
  EXPECT_EQ(EField(12.3456789, 16, 8), "  0.12345679E+02");
  // A three-digit exponent drops the E to keep the field's width.
  EXPECT_EQ(EField(1.7976931348623157e308, 13, 6), " 0.179769+309");
  EXPECT_EQ(EField(1.0, 8, 6), "********");
}

TEST(FortranFormatTest, EditDescriptorsPadRoundAndOverflowToAsterisks) {
  EXPECT_EQ(SciField(1.0e-6, 13, 5), " 1.00000E-006");
  EXPECT_EQ(SciField(0.0, 13, 5), " 0.00000E+000");
  EXPECT_EQ(SciField(-123456.0, 13, 5), "-1.23456E+005");
  // Rounding to five decimals gives 10.00000, so the carry moves into the exponent.
  EXPECT_EQ(SciField(9.999996, 13, 5), " 1.00000E+001");
  EXPECT_EQ(FixedField(10000.0, 10, 5), "**********");
  // The sign counts: -1000.00000 needs 11 columns, whereas -999.50000 fits exactly in 10.
  EXPECT_EQ(FixedField(-1000.0, 10, 5), "**********");
  EXPECT_EQ(FixedField(-999.5, 10, 5), "-999.50000");
  EXPECT_EQ(FixedField(0.25, 10, 5), "   0.25000");
  EXPECT_EQ(IntField(50000, 6), " 50000");
  EXPECT_EQ(IntField(1234567, 6), "******");
  // Width 0 means as many columns as the number needs, so it cannot overflow.
  EXPECT_EQ(IntField(42, 0), "42");
  EXPECT_EQ(IntField(-3, 0), "-3");
}
