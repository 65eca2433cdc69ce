// Column definitions that once read otherwise than written, with a warning
// or none: a character no statement takes before the last statement of a
// reference model's file, and a table given two files or two modes, or the
// file of another table.
#include <gtest/gtest.h>

#include <string>

#include "DataTestUtil.h"
#include "data/ReadData.h"
#include "tests/TestText.h"
#include "tests/data/ColDefReading.h"

namespace {

using coldeftest::Read;
using coldeftest::Reading;
using datatest::TempDir;

// theoph's column definitions end with mdv(MDV) on line 9: a character
// before it once ended the reading there, with a warning, and the fit took
// every concentration of a dose row (MDV 1) for an observation.
TEST(ColDefRefusals, CharacterBeforeTheLastStatementIsNamedWhereItStands) {
  const std::string cols =
      testtext::ReadAll(std::string(TARVEX_SOURCE_DIR) + "/tests/models/theoph/cols.txt");
  const size_t at = cols.find("mdv(MDV)");
  ASSERT_NE(at, std::string::npos);
  TempDir dir;
  const Reading plain = Read(cols, dir);
  ASSERT_EQ("", plain.error);
  const struct {
    const char* bytes;
    const char* words;
  } cases[] = {
      {"\xC2\xA0", "a no-break space (U+00A0)"},
      {"\xE2\x80\x8B", "a zero-width space (U+200B)"},
      {"\xEF\xBB\xBF", "a byte-order mark (U+FEFF)"},
      {"*", "'*'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const Reading r = Read(cols.substr(0, at) + c.bytes + cols.substr(at), dir);
    EXPECT_EQ(std::string(c.words) +
                  " stands where a statement begins, and the column definitions end at it: the "
                  "statements from it on (the first, mdv(), at line 9) would be lost: remove it",
              r.error.substr(0, r.error.find('\n')));
    EXPECT_NE(r.error.find("cols.txt', line 9, column 1: "), std::string::npos) << r.error;
    EXPECT_EQ(0, r.warnings);
  }
  // At the very start of the file a byte-order mark marks the encoding:
  // the file reads as without it.
  const Reading marked = Read("\xEF\xBB\xBF" + cols, dir);
  EXPECT_EQ("", marked.error);
  EXPECT_EQ(plain.mappings, marked.mappings);
}

// A table writes one file in one mode: a second file or mode item would
// replace the first, and a second table of the file would write over it.
TEST(ColDefRefusals, TableFileAndModeGivenTwice) {
  const struct {
    const char* text;
    const char* message;  // "" where the text is read
  } cases[] = {
      {"table(file = \"t.csv\", file = \"u.csv\", C)",
       "file = \"u.csv\" gives the table() statement a second file, where it has one, file = "
       "\"t.csv\" (line 1), which it would replace: a table has one file; keep the one meant"},
      {"table(file = \"t.csv\", mode = first,\n C, mode = keep)",
       "mode = keep gives the table() statement a second mode, where it has one, mode = first "
       "(line 1), which it would replace: a table has one mode; keep the one meant"},
      {"simtbl(file = \"s.csv\", mode = keep, C, mode = all)",
       "mode = all gives the simtbl() statement a second mode, where it has one, mode = keep "
       "(line 1), which it would replace: a table has one mode; keep the one meant"},
      {"table(file = \"t.csv\", C)\ntable(V, file = \"t.csv\")",
       "file = \"t.csv\" gives this table() statement the file of the table() statement of line "
       "1, which the later table would write over: give each table a file of its own"},
      {"simtbl(file = \"s.csv\", C)\n\nsimtbl(file = \"s.csv\", V)",
       "file = \"s.csv\" gives this simtbl() statement the file of the simtbl() statement of "
       "line 1, which the later table would write over: give each table a file of its own"},
      // Tables of the two kinds are written by runs of different modes.
      {"table(file = \"t.csv\", C)\nsimtbl(file = \"t.csv\", C)", ""},
      {"table(file = \"t.csv\", C)\ntable(file = \"u.csv\", C)", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Reading r = Read(c.text, dir);
    EXPECT_EQ(c.message, r.error.substr(0, r.error.find('\n')));
  }
}

// Blocks nested 100 deep once failed every subject at run time ("event
// stream block stack overflow") or, in addl(), dropped the doses: the
// statement is refused where the limit a user can read is passed, and a
// block at the limit is read.
TEST(ColDefRefusals, BlocksNestOrHoldValuesWithinTheLimit) {
  const auto nested = [](int depth, const std::string& keyword) {
    std::string block = "12 dt 10 bolus(Aa)";
    for (int i = 0; i < depth; ++i) block = "(" + block + ") 1 rp";
    return keyword + "(C, " + block + ")";
  };
  TempDir dir;
  for (const char* keyword : {"ss", "addl"}) {
    SCOPED_TRACE(keyword);
    EXPECT_EQ("", Read(nested(32, keyword), dir).error);
    for (int depth : {33, 100}) {
      const Reading r = Read(nested(depth, keyword), dir);
      EXPECT_EQ("The block in parentheses in the " + std::string(keyword) +
                    "() statement is nested 33 deep: blocks in parentheses nest at most 32 deep",
                r.error.substr(0, r.error.find('\n')));
      // At the 33rd "(", after "ss(C, " or "addl(C, " and 32 others.
      const size_t column = std::string(keyword).size() + 4 + 33;
      EXPECT_NE(r.error.find("line 1, column " + std::to_string(column) + ": "), std::string::npos)
          << r.error;
    }
  }
  // Values waiting at once: 32 summed by 31 operators after them are read.
  std::string sum = "ss(C, ";
  for (int i = 1; i <= 32; ++i) sum += "1 ";
  for (int i = 1; i < 32; ++i) sum += "+ ";
  EXPECT_EQ("", Read(sum + "bolus(Aa) 12 dt)", dir).error);
  const Reading r = Read(sum.substr(0, 6) + "1 " + sum.substr(6) + "+ bolus(Aa) 12 dt)", dir);
  EXPECT_EQ("1 in the ss() statement would be value 33 waiting at once to be taken: a block "
            "holds at most 32 values waiting at once",
            r.error.substr(0, r.error.find('\n')));
}

}  // namespace
