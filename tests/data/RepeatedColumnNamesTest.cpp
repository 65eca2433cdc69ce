// A names line that gives one name to two columns or more: a statement that
// reads the name would read the last of them alone, so the data file is
// refused, naming the name, its columns and the file; a repeated name that
// no statement reads is warned about, and the file is read as before.
#include <gtest/gtest.h>

#include <string>

#include "DataTestUtil.h"
#include "data/ReadData.h"
#include "driver/Tarvex.h"

namespace {

using datatest::ModelLists;
using datatest::ResetSubjectIds;
using datatest::TempDir;


const char kCols[] = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = CONC)\n";

void ReadAndDie(const std::string& cols, const std::string& data, int csv, int kind) {
  ModelLists m;
  CReadData rd;
  int clock = 0;
  m.Read(rd, cols, data, csv, clock, kind);
}

TEST(RepeatedColumnNamesDeath, ANameAStatementReadsIsRefused) {
  const struct {
    const char* what;
    std::string cols, names;  // the data file: its names line, then one row
    int csv, kind;
    std::string message;  // after "Error: Data file '<file>' names column "
  } cases[] = {
      {"observation", kCols, "## ID, TIME, AMT, WT, CONC, CONC\n1, 0, 100, 70, ., 5\n", 0, 1,
       "'CONC' twice in its names line (line 1), as columns 5 and 6; the column definitions "
       "read the observations of CObs (obs) from it, which would come from column 6 alone. "
       "Rename or remove one of the two.\n"},
      {"subject id", kCols, "## ID, TIME, AMT, WT, CONC, ID\n1, 0, 100, 70, 5, 2\n", 0, 1,
       "'ID' twice in its names line (line 1), as columns 1 and 6; the column definitions "
       "read the subject ids (id) from it, which would come from column 6 alone. Rename or "
       "remove one of the two.\n"},
      {"time, below a comment and a units line", kCols,
       "# made by hand\n## ID TIME AMT WT TIME CONC\n#@ , h, mg, kg, h, mg/L\n1 0 100 70 1 5\n",
       0, 1,
       "'TIME' twice in its names line (line 2), as columns 2 and 5; the column definitions "
       "read the times (time) from it, which would come from column 5 alone. Rename or "
       "remove one of the two.\n"},
      {"covariate three times", kCols, "## ID, WT, TIME, AMT, WT, WT, CONC\n1, 70, 0, 100, 71, 72, 5\n",
       0, 1,
       "'WT' 3 times in its names line (line 1), as columns 2, 5 and 6; the column "
       "definitions read the values of covariate WT (covr) from it, which would come from "
       "column 6 alone. Rename or remove all but one of them.\n"},
      // Names are compared as the statements find their columns: a quoted
      // name is the name inside the quotes, and /csv takes off the blanks
      // around a name.
      {"quoted name beside the same name unquoted", kCols,
       "## ID TIME AMT \"WT\" CONC WT\n1 0 100 70 5 71\n", 0, 1,
       "'WT' twice in its names line (line 1), as columns 4 and 6; the column definitions "
       "read the values of covariate WT (covr) from it, which would come from column 6 "
       "alone. Rename or remove one of the two.\n"},
      {"trailing blanks under /csv", kCols, "## ID,TIME,AMT,WT,CONC,AMT  \n1,0,100,70,5,200\n", 1,
       1,
       "'AMT' twice in its names line (line 1), as columns 3 and 6; the column definitions "
       "read the amounts of dose point Aa (dose) from it, which would come from column 6 "
       "alone. Rename or remove one of the two.\n"},
      {"row filter of a dose",
       "id(ID)\ntime(TIME)\ndose(Aa = AMT (CMT = \"1\"))\nobs(CObs = CONC)\n",
       "## ID, CMT, TIME, AMT, CONC, CMT\n1, 1, 0, 100, ., 2\n", 0, 1,
       "'CMT' twice in its names line (line 1), as columns 2 and 6; the column definitions "
       "read the row filter of dose point Aa from it, which would come from column 6 alone. "
       "Rename or remove one of the two.\n"},
      {"column of an ss() block",
       "id(ID)\ntime(TIME)\nss(SS, D bolus(Aa) 12 dt)\nobs(CObs = CONC)\n",
       "## ID, TIME, SS, D, CONC, D\n1, 0, 1, 100, ., 200\n", 0, 1,
       "'D' twice in its names line (line 1), as columns 4 and 6; the column definitions "
       "read a value of the block of ss() from it, which would come from column 6 alone. "
       "Rename or remove one of the two.\n"},
      {"dosing dataset", "id(ID)\ntime(TIME)\ndose(Aa = AMT, RATE)\n",
       "## ID, TIME, AMT, RATE, RATE\n1, 0, 100, 10, 20\n", 0, 2,
       "'RATE' twice in its names line (line 1), as columns 4 and 5; the column definitions "
       "read the rates of dose point Aa (dose) from it, which would come from column 5 "
       "alone. Rename or remove one of the two.\n"},
      {"parameters dataset, a name read by two statements",
       "id(ID)\ntime(TIME)\ncovr(WT = X)\ncarry(X)\n", "## ID, TIME, X, X\n1, 0, 70, 71\n", 0, 4,
       "'X' twice in its names line (line 1), as columns 3 and 4; the column definitions "
       "read the values of covariate WT (covr) and the values carried to the result files "
       "(carry) from it, which would come from column 4 alone. Rename or remove one of the "
       "two.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string cols = dir.Write("cols.txt", c.cols);
    const std::string data = dir.Write("data.txt", c.names);
    EXPECT_EXIT(ReadAndDie(cols, data, c.csv, c.kind), ::testing::ExitedWithCode(1),
                ::testing::Eq("Error: Data file '" + data + "' names column " + c.message +
                              datatest::ErrorExitLine()));
  }
}

// Every repeated name that a statement reads is named before the run ends.
TEST(RepeatedColumnNamesDeath, EachNameReadIsNamedOnce) {
  TempDir dir;
  const std::string cols = dir.Write(
      "cols.txt", "id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = CONC, bql = B)\n");
  const std::string data =
      dir.Write("data.txt", "## ID, TIME, AMT, B, CONC, X, TIME, X, B\n1, 0, 100, 0, ., "
                            "1, 0, 2, 1\n");
  EXPECT_EXIT(ReadAndDie(cols, data, 0, 1), ::testing::ExitedWithCode(1),
              ::testing::ContainsRegex(
                  "^Error: [^\n]*'TIME' twice[^\n]*columns 2 and 7;[^\n]*\nError: "
                  "[^\n]*'B' twice[^\n]*columns 4 and 9; the column definitions read the "
                  "BQL flags of CObs \\(obs\\) from it[^\n]*\nTarvexErrorExit"));
}

// Names no statement reads: warned once each, and every statement reads
// its own column as before. Names that differ in letter case are two
// names, as they are to the statements; columns without a name (",,")
// repeat nothing.
TEST(RepeatedColumnNames, ANameNoStatementReadsIsWarned) {
  const struct {
    const char* what;
    std::string names;
    int csv;
    std::string warning;  // empty: no word at all
    int concColumn;
  } cases[] = {
      {"two unread names", "## ID, X, TIME, AMT, WT, CONC, X, Y, Y, Y\n1, a, 0, 100, 70, 5, b, 1, 2, 3\n",
       0,
       "names column 'X' twice in its names line (line 1), as columns 2 and 7; no statement "
       "of the column definitions reads it, so neither is read.\n"
       "Warning: Data file '@' names column 'Y' 3 times in its names line (line 1), as "
       "columns 8, 9 and 10; no statement of the column definitions reads it, so none of "
       "them is read.\n",
       5},
      {"names in two letter cases", "## ID, TIME, AMT, WT, conc, CONC\n1, 0, 100, 70, 4, 5\n", 0, "",
       5},
      {"columns without a name", "##ID,,TIME,AMT,WT,CONC,,\n1,,0,100,70,5,\n", 1, "", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSubjectIds();
    TempDir dir;
    const std::string cols = dir.Write("cols.txt", kCols);
    const std::string data = dir.Write("data.txt", c.names);
    ModelLists m;
    CReadData rd;
    int clock = 0;
    testing::internal::CaptureStderr();
    m.Read(rd, cols, data, c.csv, clock);
    const std::string err = testing::internal::GetCapturedStderr();
    std::string expected;
    if (!c.warning.empty()) {
      expected = "Warning: Data file '" + data + "' " + c.warning;
      const std::string mark = "'@'";
      const size_t at = expected.find(mark);
      if (at != std::string::npos) expected.replace(at, mark.size(), "'" + data + "'");
    }
    EXPECT_EQ(expected, err);
    const auto* obs = MappingAs<CColumnMappingObservation>(rd.colmaps[4].get());
    ASSERT_NE(nullptr, obs);
    EXPECT_EQ(c.concColumn, obs->iCol);
  }
}

}  // namespace
