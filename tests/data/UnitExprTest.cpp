// Unit expressions: canonical texts of the tree family and the extent and
// value of the scanning family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/UnitExpr.h"

namespace {

TEST(SimpUnitExpr, CanonicalTexts) {
  const struct {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"mg/L", "mg/L"},
      {"mg*L/L", "mg"},
      {"L/L", ""},
      {"2*mg", "mg"},
      {"mg^2/kg", "mg*mg/kg"},
      {"mg**2/kg", "mg*mg/kg"},
      {"a/b*c", "a*c/b"},
      {"1/h", "1/h"},
      {"mg/kg/h", "mg/(kg*h)"},
      {"1/(h*L)", "1/(h*L)"},
      {"exp(mg/L)", "exp(mg/L)"},
      {"EXP(mg)", "exp(mg)"},
      {"Ln(x)*log(y)", "ln(x)*log(y)"},
      {"exp(mg)/exp(mg)", ""},
      {"(mg/L)*L", "mg"},
      {"kg^0.5", "kg"},
      {"kg^x", "kg"},
      {"(mg^2)^3", "mg*mg*mg*mg*mg*mg"},
      {"(mg^10)^10", "mg*mg*mg*mg*mg*mg*mg*mg*mg*mg"},  // 100: too high
      {"", ""},
      {"12", ""},
      {"*", "*"},
      {"%", "%"},
      {"mg*", "mg*"},
      {"'\xC2\xB5g'/L", "\xC2\xB5g/L"},
      {"\xC2\xB5g/L", "\xC2\xB5g/L"},
      {"exp mg", ""},
      {"exp(mg", ""},
      {"mg L", "mg"},  // text after a complete expression is ignored
      {"ng/mL, h", "ng/mL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = "junk";
    SimpUnitExpr(c.text, out);
    EXPECT_EQ(c.canonical, out);
  }
}

// Numbers and ratios that cancel read as units without a factor; an empty
// text, a unit and a text that does not read are not dimensionless.
TEST(SimpUnitExpr, DimensionlessUnits) {
  for (const char* text : {"0", "1", "12", "L/L", "exp(mg)/exp(mg)"})
    EXPECT_TRUE(IsDimensionlessUnit(text)) << text;
  for (const char* text : {"", "mg", "1/h", "exp(mg", "*"})
    EXPECT_FALSE(IsDimensionlessUnit(text)) << text;
}

TEST(UnitTree, PowerOfRightAssociativeExponent) {
  // a^(2^2): the exponent is not a number node, so the power stays 1.
  std::string out;
  SimpUnitExpr("a^2^2", out);
  EXPECT_EQ("a", out);
}

TEST(UnitTree, DeepNestingNeitherCrashesNorHangs) {
  const std::string deep = std::string(100000, '(') + "mg" +
                           std::string(100000, ')');
  std::string out = "junk";
  SimpUnitExpr(deep.c_str(), out);
  EXPECT_EQ("", out);
  const char* p = deep.c_str();
  double scale = 0;
  // Deeper than allowed: the innermost text is an odd unit that takes the
  // closing parentheses with it, so no "(" is closed and the whole fails.
  EXPECT_EQ(0, ParsUnitExpr(p, {}, {}, scale));
  EXPECT_EQ(deep.c_str(), p);
  std::string exps = "exp(";
  for (int i = 0; i < 200; i++) exps += "exp(";
  exps += "mg" + std::string(201, ')');
  SimpUnitExpr(exps.c_str(), out);
  EXPECT_EQ("", out);
}

TEST(UnitTree, EqualityIsStructural) {
  const char* t1 = "exp(mg/L)";
  const char* t2 = "exp(mg/L)";
  const char* t3 = "exp(mg*L)";
  CUNode *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(1, ParsUnitExpr(t1, a));
  ASSERT_EQ(1, ParsUnitExpr(t2, b));
  ASSERT_EQ(1, ParsUnitExpr(t3, c));
  EXPECT_TRUE(a->Equal(b));
  EXPECT_FALSE(a->Equal(c));
  int n = 0;
  a->CountPowerTerms(n);
  EXPECT_EQ(1, n);
  delete a;
  delete b;
  delete c;
}

TEST(UnitScan, ValueAndExtent) {
  const std::vector<std::string> names = {"mg", "g", "mg"};
  const std::vector<double> values = {1e-3, 1.0, 2e-3};
  const struct {
    const char* text;
    int ok;
    double scale;
    int end;
  } cases[] = {
      {"mg/g", 1, 2e-3, 4},  // the last entry of a name counts
      {"L", 1, 1.0, 1},
      {"2*(mg)", 1, 4e-3, 6},
      {"h , mg", 1, 1.0, 2},
      {"h mg", 1, 1.0, 2},  // blanks skipped looking for "*" or "/"
      {"ng/mL,", 1, 1.0, 5},
      {"(mg", 0, 0, 0},     // unclosed "(": fails, cursor back on it
      {"mg*(g", 0, 0, 0},   // also as a later factor
      {"(mg)/(g", 0, 0, 0},
      {"'a b'", 1, 1.0, 3},  // a blank ends even a quoted odd unit
      {",", 0, 0, 0},
      {"", 1, 1.0, 0},  // empty odd unit at the end of the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const char* p = c.text;
    double s = -1;
    EXPECT_EQ(c.ok, ParsUnitExpr(p, names, values, s));
    if (c.ok) {
      EXPECT_DOUBLE_EQ(c.scale, s);
    }
    EXPECT_EQ(c.end, p - c.text);
  }
}

}  // namespace
