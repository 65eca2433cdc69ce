// The C conversions of the record formatter against the C library's own
// printf, character for character: every format the reports use and the flags
// the formatter converts itself, over values of every kind (integers,
// fractions, rounding ties, the ends of the double range, subnormals, zeros
// of both signs, infinities and NaNs).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ode/FortranFormat.h"

using namespace fortfmt;

namespace {

std::string Printf(const char* fmt, double v) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::vector<double> Values() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.5, 2.5, 0.125, 1e-5, 9.9999995, 0.00012345,
                           123456789.0, 1e15, 1e16, 1e17, 999999.5, 0.1, 1.0 / 3, -2.0 / 3,
                           1.7976931348623157e308, 4.9e-324, 2.2250738585072014e-308, inf, -inf,
                           std::nan(""), -std::nan(""), 10.121, 0.291594, -0.812936};
  std::mt19937_64 random(47);
  for (int k = 0; k < 3000; ++k) {
    std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    v.push_back(x);
    v.push_back(std::ldexp(static_cast<double>(random() % 2000001) - 1e6, -static_cast<int>(random() % 60)));
    v.push_back(static_cast<double>(random() % 100000) / 1000.0);
  }
  return v;
}

}  // namespace

TEST(FortranFormatCTest, ConversionsAreThoseOfTheCLibrary) {
  const char* formats[] = {"%g",    "%.15g", "%9.6g", "%9.8g",  "%.17g",   "%G",     "%-12.4g",
                         "%.0g",  "%.1g",  "%e",    "%.3e",   "%14.6E",  "%-15.8e", "%.0e",
                         "%#.0e", "%f",    "%.4f",  "%12.3f", "%#.0f",   "%-10.2F", "%#.5f",
                         "%.20g", "%30.20e", "%.0f"};
  int compared = 0;
  for (const char* fmt : formats)
    for (double v : Values()) {
      std::string out = "x";
      AppendC(out, fmt, v);
      ASSERT_EQ(out, "x" + Printf(fmt, v)) << fmt << " " << v;
      ++compared;
    }
  EXPECT_GT(compared, 200000);
}

TEST(FortranFormatCTest, FormatsLeftToTheCLibraryStillConvert) {
  // Flags the formatter does not convert itself go to printf unchanged.
  for (const char* fmt : {"%+.3g", "% .3e", "%08.2f", "%#g", "%#.3G"})
    for (double v : {3.14159, -2.5, 0.0, 1e-300})
      EXPECT_EQ(CText(fmt, v), Printf(fmt, v)) << fmt << " " << v;
}

TEST(FortranFormatCTest, IntegersAndTextsInTheirWidths) {
  const struct {
    long long value;
    int width;
    const char* text;
  } ints[] = {{0, 0, "0"}, {-7, 0, "-7"}, {42, 9, "       42"}, {-42, -5, "-42  "},
              {1234567890123LL, 4, "1234567890123"}, {-9223372036854775807LL - 1, 0, "-9223372036854775808"}};
  for (const auto& c : ints) {
    std::string out;
    AppendInt(out, c.value, c.width);
    EXPECT_EQ(out, c.text) << c.value << " " << c.width;
  }
  std::string out;
  AppendText(out, "\"12\"", 4);
  AppendText(out, "ab", 4);
  AppendText(out, "ab", -4);
  AppendText(out, "\"1200\"", 4);
  EXPECT_EQ(out, "\"12\"  ab" "ab  " "\"1200\"");
}

TEST(FortranFormatCTest, FixedFieldWithoutDecimalsKeepsItsPoint) {
  EXPECT_EQ(FixedField(3.0, 4, 0), "  3.");
  EXPECT_EQ(FixedField(-2.5, 0, 0), "-2.");
  EXPECT_EQ(FixedField(1e300, 20, 2), std::string(20, '*'));
  EXPECT_EQ(GField(1234.5, 14, 6), "   1234.50    ");
  EXPECT_EQ(GField(1.0e-3, 14, 6), "  0.100000E-02");
}
