// Token scanners: what each recognises, its value, and where the cursor is
// left on success and on failure.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "data/TextScan.h"
#include "mutil/MissingValue.h"

namespace {

struct NumCase {
  const char* text;
  bool dataMode;
  int ok;
  double value;     // when ok
  int cursorAfter;  // offset of the cursor afterwards
};

TEST(SeeNum, ReadsNumbersAndMissingMarkers) {
  const double M = MISSING_VALUE;
  const NumCase cases[] = {
      {".", true, 1, M, 1},
      {"NA", true, 1, M, 2},
      {"na", true, 1, M, 2},
      {"Na,", true, 1, M, 2},
      {" .", false, 1, M, 2},  // missing in plain mode too
      {"NAN", true, 0, 0, 0},
      {"NA1", true, 0, 0, 0},
      {"NA_x", true, 0, 0, 0},
      {"1,000", true, 1, 1000, 5},
      {"1,000", false, 1, 1, 1},  // plain mode stops at the comma
      {"1,2", false, 1, 1, 1},
      {"-.5", true, 1, -0.5, 3},
      {".5", false, 1, 0.5, 2},
      {"1e", true, 1, 1, 2},
      {"1e+", true, 1, 1, 3},
      {"2.5E-1x", false, 1, 0.25, 6},
      {"12kg", true, 1, 12, 2},
      {"12abc", false, 1, 12, 2},
      {"+5", true, 0, 0, 0},
      {"  -", true, 0, 0, 2},  // a lone minus: cursor on it
      {"-x", true, 0, 0, 0},
      {"# note\n 7", false, 1, 7, 9},
      {"1.5.3", false, 1, 1.5, 3},
      {"", false, 0, 0, 0},
      {"# only a comment", false, 0, 0, 16},
  };
  for (const NumCase& c : cases) {
    SCOPED_TRACE(c.text);
    const char* p = c.text;
    double v = -42;
    EXPECT_EQ(c.ok, SeeNum(p, v, c.dataMode));
    if (c.ok) {
      EXPECT_EQ(c.value, v);
    } else {
      EXPECT_EQ(-42, v);  // untouched on failure
    }
    EXPECT_EQ(c.cursorAfter, p - c.text);
  }
}

// What SeeNum reports of a number whose value is not what its text writes:
// an exponent without digits (read as none), a number beyond the largest
// double (an infinity) and a nonzero one below the smallest (0). The values
// are the C library's strtod of the text without the bare exponent; the
// cursor moves as without the report, past the bare "e" and sign.
TEST(SeeNum, ReportsNumbersReadOtherwiseThanWritten) {
  const std::string big = "1" + std::string(400, '0');
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const struct {
    std::string text;
    NumberFlaw flaw;
    double value;
    int cursorAfter;
  } cases[] = {
      {"1.5e", NumberFlaw::kBareExponent, 1.5, 4},
      {"7e", NumberFlaw::kBareExponent, 7, 2},
      {"3.e", NumberFlaw::kBareExponent, 3, 3},
      {"1e+", NumberFlaw::kBareExponent, 1, 3},
      {"1e-", NumberFlaw::kBareExponent, 1, 3},
      {"-2E-x", NumberFlaw::kBareExponent, -2, 4},
      {"0e", NumberFlaw::kBareExponent, 0, 2},
      {"1e400", NumberFlaw::kOverflow, HUGE_VAL, 5},
      {"-1e400", NumberFlaw::kOverflow, -HUGE_VAL, 6},
      {"2e308", NumberFlaw::kOverflow, HUGE_VAL, 5},
      {big, NumberFlaw::kOverflow, HUGE_VAL, 401},
      {"1e-400", NumberFlaw::kUnderflow, 0, 6},
      {"-3.5e-400", NumberFlaw::kUnderflow, -0.0, 9},
      {"2e-324", NumberFlaw::kUnderflow, 0, 6},  // below half the least subnormal
      {tiny, NumberFlaw::kUnderflow, 0, 403},
      // As written: the extremes a double holds, zeros in any form, markers.
      {"1.7976931348623157e308", NumberFlaw::kNone, 1.7976931348623157e308, 22},
      {"2.5e-324", NumberFlaw::kNone, 4.9406564584124654e-324, 8},  // rounds up to it
      {"5e-324", NumberFlaw::kNone, 4.9406564584124654e-324, 6},
      {"0e-400", NumberFlaw::kNone, 0, 6},
      {"0.000e5", NumberFlaw::kNone, 0, 7},
      {"2e1", NumberFlaw::kNone, 20, 3},
      {"1.5e-1kg", NumberFlaw::kNone, 0.15, 6},
      {"1,000", NumberFlaw::kNone, 1000, 5},
      {"NA", NumberFlaw::kNone, MISSING_VALUE, 2},
      {".", NumberFlaw::kNone, MISSING_VALUE, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    const char* p = c.text.c_str();
    double v = -42;
    NumberFlaw flaw = NumberFlaw::kOverflow;
    ASSERT_EQ(1, SeeNum(p, v, true, &flaw));
    EXPECT_EQ(c.flaw, flaw);
    EXPECT_EQ(std::memcmp(&c.value, &v, sizeof v), 0) << v;
    EXPECT_EQ(c.cursorAfter, p - c.text.c_str());
  }
  // Nothing read: no flaw either.
  const char* p = "abc";
  double v = 0;
  NumberFlaw flaw = NumberFlaw::kUnderflow;
  EXPECT_EQ(0, SeeNum(p, v, true, &flaw));
  EXPECT_EQ(NumberFlaw::kNone, flaw);
}

// Every decimal is converted to the double nearest to it (the C library's
// correctly rounded strtod is the reference), whether it takes the direct
// path of short decimals or the library's: long mantissas, many decimals,
// exponents, leading zeros, halfway-looking cases, signs and zero.
TEST(SeeNum, DecimalsRoundLikeTheLibrary) {
  std::vector<std::string> texts = {
      "0", "-0", "0.1", "0.3", "1.15", "2.675", "9007199254740993",
      "123456789012345", "1234567890123456", "0.000000000000000000001",
      "0.0000000000000000000001", "123.456e3", "1e22", "1e23", "5e-324",
      "000000000000000000012.5", "999999999999999.9", "4.35", "-17.25",
      ".5", "-.75", "3.", "70.0", "31.484", "0.30000000000000004"};
  std::uint64_t state = 88172645463325252ULL;
  auto next = [&]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string t = (next() % 4 == 0) ? "-" : "";
    const int intDigits = 1 + next() % 12, fracDigits = next() % 12;
    for (int d = 0; d < intDigits; ++d) t += char('0' + next() % 10);
    if (fracDigits) t += '.';
    for (int d = 0; d < fracDigits; ++d) t += char('0' + next() % 10);
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    const char* p = t.c_str();
    double v = 0;
    ASSERT_TRUE(SeeNum(p, v, true)) << t;
    EXPECT_EQ(*p, '\0') << t;
    const double expected = std::strtod(t.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0)
        << t << ": " << v << " vs " << expected;
  }
}

TEST(SeeWord, MatchesWholeWordsOnly) {
  struct {
    const char* text;
    int ok;
    int cursorAfter;
  } cases[] = {
      {"dose(", 1, 4},  {"dose (", 1, 4},  {"  dose1", 0, 2},
      {"dose_x", 0, 0}, {"Dose(", 0, 0},   {"#c\ndose)", 1, 7},
      {"dos", 0, 0},    {"dose", 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const char* p = c.text;
    EXPECT_EQ(c.ok, SeeWord(p, "dose"));
    EXPECT_EQ(c.cursorAfter, p - c.text);
  }
}

TEST(SeeChar, SingleAndPairs) {
  const char* p = " # x\n <- y";
  EXPECT_EQ(0, SeeChar(p, '='));
  EXPECT_EQ('<', *p);
  EXPECT_EQ(0, SeeChar(p, '<', '='));
  EXPECT_EQ(1, SeeChar(p, '<', '-'));
  EXPECT_EQ(1, SeeChar(p, 'y'));
  EXPECT_EQ(0, SeeChar(p, '\0'));  // the end is never a match
  EXPECT_EQ('\0', *p);
  const char* star = "*";
  const char* q = star;
  EXPECT_EQ(0, SeeChar(q, '*', '*'));  // no read past the end
  EXPECT_EQ(star, q);
}

struct IdCase {
  const char* text;
  int mode;
  int ok;
  const char* token;
  int cursorAfter;
};

TEST(SeeId, IdentifiersAndColumnNames) {
  const IdCase cases[] = {
      {"_wt2 =", 0, 1, "_wt2", 4},
      {"wt.x", 0, 1, "wt", 2},
      {"2wt", 0, 0, "", 0},
      {"Conc(ng/mL)", 1, 1, "Conc", 4},
      {"\"Conc (ng/mL)\",", 1, 1, "Conc (ng/mL)", 14},
      {"\"\"", 1, 1, "", 2},
      {"  \"open", 1, 0, "", 2},  // unclosed: cursor back on the quote
      {"\"a\nb\"", 1, 0, "", 0},  // a line end ends a quoted name badly
      {"SEX=1", 1, 1, "SEX=1", 5},
      {"@a!b$c%d&e*f+g-h.i/j<k>l?m^n_o", 1, 1,
       "@a!b$c%d&e*f+g-h.i/j<k>l?m^n_o", 30},
      {"-dv, x", 1, 1, "-dv", 3},
      {"9col", 1, 0, "", 0},
      {"a;b", 1, 1, "a", 1},
      {"x # c\n", 1, 1, "x", 1},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.text);
    const char* p = c.text;
    std::string tok = "junk";
    EXPECT_EQ(c.ok, SeeId(p, tok, c.mode));
    if (c.ok) {
      EXPECT_EQ(c.token, tok);
    }
    EXPECT_EQ(c.cursorAfter, p - c.text);
  }
}

TEST(SeeId, BufferFormRefusesTokensThatDoNotFit) {
  char small[4];
  const char* text = "  abcd";
  const char* p = text;
  EXPECT_EQ(0, SeeId(p, small, 0));
  EXPECT_EQ(text + 2, p);
  const char* q = "abc)";
  EXPECT_EQ(1, SeeId(q, small, 0));
  EXPECT_STREQ("abc", small);
  EXPECT_EQ(')', *q);
}

TEST(SeeString, EscapesAndUnclosedText) {
  struct {
    const char* text;
    int ok;
    const char* value;
    int cursorAfter;
  } cases[] = {
      {"\"out.csv\" x", 1, "out.csv", 9},
      {"\"a\\\"b\\\\c\"", 1, "a\"b\\c", 9},
      {"\"two\nlines\"", 1, "two\nlines", 11},
      {" \"open", 0, "", 1},
      {"\"ends in \\", 0, "", 0},
      {"noquote", 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const char* p = c.text;
    std::string s;
    EXPECT_EQ(c.ok, SeeString(p, s));
    if (c.ok) {
      EXPECT_EQ(c.value, s);
    }
    EXPECT_EQ(c.cursorAfter, p - c.text);
  }
}

TEST(ParseFamily, IdsCharsAndWords) {
  char text[] = "  x_1 ; Abc9 # y";
  char* p = text;
  std::string id;
  EXPECT_EQ(1, ParseId(p, id));
  EXPECT_EQ("x", id);  // "_" is not part of these ids
  EXPECT_EQ(0, ParseId(p, id));
  EXPECT_EQ("", id);
  EXPECT_EQ('_', *p);
  p += 2;
  EXPECT_EQ(0, ParseId(p, id));  // ";" is not a letter
  EXPECT_EQ(1, ParseChar(p, ';'));
  char buf[5];
  EXPECT_EQ(1, ParseId(p, buf));
  EXPECT_STREQ("Abc9", buf);
  EXPECT_EQ(' ', *p);
}

TEST(ParseFamily, IdRejectsLeadingUnderscoreAndLongTokens) {
  char t1[] = " _a";
  char* p = t1;
  char buf[8];
  EXPECT_EQ(0, ParseId(p, buf));
  EXPECT_STREQ("", buf);
  EXPECT_EQ(t1 + 1, p);
  char t2[] = "abcdefghij";
  p = t2;
  EXPECT_EQ(0, ParseId(p, buf));  // does not fit in 8
  EXPECT_EQ(t2, p);
  char t3[] = " ; #";
  p = t3;
  EXPECT_EQ(0, ParseChar(p, '#'));
  EXPECT_EQ(1, ParseChar(p, ';'));
  EXPECT_EQ(1, ParseChar(p, '#'));  // no comments in this family
  EXPECT_EQ(0, ParseChar(p, '\0'));
}

TEST(ParseFamily, WordsCompareWholeRuns) {
  char t[] = " method2 method";
  char* p = t;
  EXPECT_EQ(0, ParseWord(p, "method"));
  EXPECT_EQ(1, ParseWord(p, "method2"));
  EXPECT_EQ(1, ParseWord(p, "method"));
}

TEST(ParseFamily, NumbersByDecimalScaling) {
  struct {
    const char* text;
    int ok;
    double value;
    int cursorAfter;
  } cases[] = {
      {"12.50", 1, 1250.0 / 100.0, 5},
      {"1.5e3", 1, 15.0 * 100.0, 5},
      {" 5.x", 1, 5, 3},
      {"5.", 1, 5, 2},
      {".25", 1, 25.0 / 100.0, 3},
      {"1e", 1, 1, 2},
      {"2E+2", 1, 200, 4},
      {"7e-1", 1, 7.0 / 10.0, 4},
      {"  .x", 0, 0, 2},
      {"-3", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string copy = c.text;
    char* start = &copy[0];
    char* p = start;
    double v = -1;
    EXPECT_EQ(c.ok, ParseNumber(p, v));
    if (c.ok) {
      EXPECT_EQ(c.value, v);
    }
    EXPECT_EQ(c.cursorAfter, p - start);
  }
}

TEST(ParseFamily, SignedNumbers) {
  char t1[] = " - 2.5,";
  char* p = t1;
  double v = 0;
  EXPECT_EQ(1, ParseSignedNumber(p, v));
  EXPECT_EQ(-2.5, v);
  EXPECT_EQ(',', *p);
  char t2[] = "  -x";
  p = t2;
  EXPECT_EQ(0, ParseSignedNumber(p, v));
  EXPECT_EQ(t2, p);  // back where the call found it
}

}  // namespace
