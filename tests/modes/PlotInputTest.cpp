// The readers of the plot input: a good input in both forms, and faulty
// ones (short, corrupt, too many requests, names too long, counts the file
// cannot hold), each refused with a message that names the field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "modes/PlotInput.h"
#include "tests/modes/PlotBytes.h"

namespace {

using plot_bytes::Double;
using plot_bytes::Int;
using plot_bytes::Str;

// Two fixed effects, two requests, three sweep values.
const std::string kBinary = Int(2) + Str("tvlKa") + Double(0.5) + Str("V") +
                            Double(-1.25) + Int(2) + Str("C") + Str("t") +
                            Int(3) + Double(0) + Double(1.5) + Double(24) +
                            Int(7);
// The same fields as kBinary in the same order, as words parted by spaces or line breaks in no
// fixed pattern, so that one set of expectations serves both forms.
const std::string kText = "2 tvlKa 0.5\nV -1.25\n2 C t\n3\n0 1.5 24\n7\n";

// Exact comparison is sound here because 0.5, -1.25, 1.5 and 24 have exact binary forms. The size
// is asserted before the entries are indexed; a failed assertion leaves only this helper, and the
// calling test goes on. The closing 7 is not compared.
void ExpectGood(const PlotInput& in) {
  ASSERT_EQ(in.fixefs.size(), 2u);
  EXPECT_EQ(in.fixefs[0].first, "tvlKa");
  EXPECT_EQ(in.fixefs[0].second, 0.5);
  EXPECT_EQ(in.fixefs[1].first, "V");
  EXPECT_EQ(in.fixefs[1].second, -1.25);
  EXPECT_EQ(in.requests, (std::vector<std::string>{"C", "t"}));
  EXPECT_EQ(in.sweep, (std::vector<double>{0, 1.5, 24}));
}

TEST(PlotInput, BothFormsReadTheSameFields) {
  // One object takes all three parses in turn, so each must replace what the one before left:
  // appended entries would make fixefs 4 long instead of 2.
  PlotInput in;
  std::string error;
  ASSERT_TRUE(ParsePlotInputBinary(kBinary, in, error)) << error;
  ExpectGood(in);
  ASSERT_TRUE(ParsePlotInputText(kText, in, error)) << error;
  ExpectGood(in);
  // A byte-order mark before the text form is no part of its first word.
  ASSERT_TRUE(ParsePlotInputText("\xEF\xBB\xBF" + kText, in, error)) << error;
  ExpectGood(in);
}

TEST(PlotInput, BinaryFaultsNameTheField) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each text is the start of the expected message. The cuts fall inside a field: the ten-letter
  // name takes 11 bytes with its length byte and loses its last letter; in kBinary the first 20
  // bytes are the count (4), tvlKa and its value (6 + 8) and V (2), so 22 leaves two of the eight
  // bytes of V's value.
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"", "the file ends before the number of fixed-effect entries"},
      {Int(1) + Str("abcdefghij").substr(0, 10),
       "the file ends before the name of fixed-effect entry 1"},
      {kBinary.substr(0, 22), "the file ends before the value of fixed-effect entry 2"},
      {kBinary.substr(0, kBinary.size() - 1), "the file ends before the closing number"},
      {Int(-1), "the number of fixed-effect entries is negative (-1)"},
      {Int(3) + Str("a") + Double(1),
       "the number of fixed-effect entries (3) is more than the rest of the file can hold"},
      {Int(1) + Str("a") + Double(inf), "the value of fixed-effect entry 1 is not a finite number"},
      {Int(0) + Int(7), "7 variables are requested; at most 6 can be plotted"},
      {Int(0) + Int(-2), "the number of requested variables is negative (-2)"},
      {Int(0) + Int(1) + Str("C") + Int(1000), "the number of sweep values (1000) is more"},
      {Int(0) + Int(0) + Int(1) + Double(std::nan("")), "sweep value 1 is not a finite number"},
  };
  for (const auto& c : cases) {
    PlotInput in;
    std::string error;
    EXPECT_FALSE(ParsePlotInputBinary(c.bytes, in, error)) << c.error;
    // rfind from position 0 can match only at the start, so a message may go on after the expected
    // words.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(PlotInput, TextFaultsNameTheField) {
  // 99999999999 is a whole number but beyond 32 bits, and 1e999 is beyond the range of a double. A
  // name of 256 bytes is one more than a single length byte can count. In "0 1 C 2 1 2" the last
  // two words are the sweep values, which leaves nothing for the closing number.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "the file ends before the number of fixed-effect entries"},
      {"x", "the number of fixed-effect entries is not a whole number: 'x'"},
      {"1.5", "the number of fixed-effect entries is not a whole number: '1.5'"},
      {"99999999999", "the number of fixed-effect entries is not a whole number"},
      {"2 a 1", "the file ends before the name of fixed-effect entry 2"},
      {"1 a 1e999", "the value of fixed-effect entry 1 is not a finite number"},
      {"1 a nan", "the value of fixed-effect entry 1 is not a finite number"},
      {"1 " + std::string(256, 'a') + " 1",
       "the name of fixed-effect entry 1 is 256 bytes long; names must be shorter than 256 bytes"},
      {"0 7 a b c d e f g 0 0", "7 variables are requested; at most 6 can be plotted"},
      {"0 1 C 1000000 1 2", "the number of sweep values (1000000) is more"},
      {"0 1 C 2 1 2", "the file ends before the closing number"},
      {"0 1 C 2 1 2 x", "the closing number is not a whole number: 'x'"},
  };
  for (const auto& c : cases) {
    PlotInput in;
    std::string error;
    EXPECT_FALSE(ParsePlotInputText(c.text, in, error)) << c.error;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

}  // namespace
