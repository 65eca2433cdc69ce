// Inputs that once passed without a word or took minutes: repeated dose and
// observation statements, ids with quotes in the start-up record files, and
// statements of thousands of items.
#include <algorithm>

#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;

namespace {

const char kData[] = "## ID, TIME, AMT, DV, BQL\n1, 0, 100, ., 0\n1, 2, ., 5, 0\n";

TEST(RepeatedStatements, WarnOncePerRepeatedDoseStatement) {
  const struct {
    const char* cols;
    std::vector<std::string> warnings;  // each expected exactly once
  } cases[] = {
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT)\ndose(Aa = AMT)\n"
       "obs(CObs = DV)\n",
       {"Warning: dose(Aa = AMT) is written 2 times"}},
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT)\ndose(Aa = AMT)\ndose(Aa <- AMT)\n"
       "obs(CObs = DV, bql = BQL)\n",
       {"Warning: dose(Aa = AMT) is written 3 times"}},
      // Statements that differ encode different records: no warning.
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT)\ndose2(Aa = AMT)\n"
       "obs(CObs = DV)\n",
       {}},
      {"id(ID)\ntime(TIME)\ndose(Aa = AMT (ID = \"1\"))\ndose(Aa = AMT)\n"
       "obs(CObs = DV)\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cols);
    testing::internal::CaptureStderr();
    InputRun run(Main(c.cols, kData));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "is written"), c.warnings.size()) << err;
    for (const std::string& w : c.warnings) {
      EXPECT_EQ(Count(err, w), 1u) << err;
      EXPECT_NE(err.find("column definition file '" + tarvex.sColdefsFile1 +
                         "'"),
                std::string::npos)
          << err;
    }
  }
}

// One cell taken as one observable by two statements would be fitted twice,
// whether the second is a copy or says more (a word translation, a filter
// that lets the row through, a BQL column): refused at the first row where
// both take it, naming both statements and the row. Statements whose
// filters part the rows, or that read other columns, are read.
TEST(RepeatedStatements, CellTakenTwiceAsOneObservableIsRefused) {
  const char* kHead = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\nobs(CObs = DV)\n";
  const struct {
    const char* second;
  } refused[] = {
      {"obs(CObs = DV)"},
      {"obs(CObs <- DV (\"a\" = 1))"},
      {"obs(CObs = DV, bql = BQL)"},
      {"obs(CObs = DV (ID = \"1\"))"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.second);
    datatest::TempDir dir;
    EXPECT_EXIT({ InputRun run(Main(std::string(kHead) + c.second + "\n", kData), &dir); },
                testing::ExitedWithCode(1),
                "Error: Data file '.*data1\\.txt', line 3, column DV: the cell is taken as an "
                "observation of CObs by obs\\(CObs = DV\\) in column definition file "
                "'.*cols1\\.txt', line 4, and again by .* in column definition file "
                "'.*cols1\\.txt', line 5, so it would be fitted twice");
  }
  const char* read[] = {
      "obs(CObs = DV (ID = \"2\"))",  // no row of subject 2
      "obs(CObs = BQL)",              // another cell of the row
  };
  for (const char* second : read) {
    SCOPED_TRACE(second);
    InputRun run(Main(std::string(kHead) + second + "\n", kData));
    EXPECT_EQ(Count(run.Listing1(), "OBS CObs"), 1u + (std::string(second).find("BQL") !=
                                                         std::string::npos));
  }
}

TEST(StartupRecords, QuotesAndBackslashesInIdsAreEscaped) {
  InputRun run(Main("id(SITE, ID)\ntime(TIME)\ncovr(WT = WT)\ncarry(AGE)\n"
                    "obs(CObs = DV)\n",
                    "## SITE, ID, TIME, WT, AGE, DV\n"
                    "a\"b, c\\d, 0, 70, 40, 5\n"
                    "plain, 7, 0, 80, 50, 6\n"));
  // Subjects in stream order: "a\"b" sorts before "plain".
  EXPECT_EQ(run.File("IniCovr.txt"),
            "\"\", \"\", \"\", \"a\\\"b\", \"c\\\\d\", \"WT\", 70 \n"
            "\"\", \"\", \"\", \"plain\", \"7\", \"WT\", 80 \n");
  EXPECT_EQ(run.File("IniCarry.txt"),
            "\"\", \"\", \"\", \"a\\\"b\", \"c\\\\d\", \"AGE\", 40 \n"
            "\"\", \"\", \"\", \"plain\", \"7\", \"AGE\", 50 \n");
}

// Statements of thousands of items are read and written whole (their speed
// is measured by bench/input_bench).
TEST(LargeStatements, CovariateAndCarryStatementsOfManyItems) {
  std::string covr = "id(ID)\ntime(TIME)\nobs(CObs = DV)\ncovr(";
  for (int i = 0; i < 4000; ++i) covr += "C" + std::to_string(i) + " = WT ";
  covr += ")\n";
  testing::internal::CaptureStderr();
  {
    InputRun run(Main(covr, "## ID, TIME, WT, DV\n1, 0, 70, 5\n2, 0, 80, 6\n"
                            "2, 1, 81, 7\n"));
    const std::string ini = run.File("IniCovr.txt");
    EXPECT_EQ(Count(ini, "\n"), 8000u);
    EXPECT_NE(ini.find("\"2\", \"C3999\", 80 \n"), std::string::npos);
    const std::string mult = run.File("MultCovr.txt");
    EXPECT_EQ(Count(mult, "\n"), 4000u);
    EXPECT_EQ(Count(mult, ", 1\n"), 4000u);  // subject 2: 80 then 81
    EXPECT_EQ(Count(run.Listing1(), "COVR C17 \n"), 3u);
  }
  testing::internal::GetCapturedStderr();

  std::string carry = "id(ID)\ntime(TIME)\nobs(CObs = DV)\ncarry(";
  for (int i = 0; i < 100000; ++i) carry += "AGE ";
  carry += ")\n";
  InputRun run(Main(carry, "## ID, TIME, AGE, DV\n1, 0, 40, 5\n2, 0, 50, 6\n"));
  const std::string ini = run.File("IniCarry.txt");
  EXPECT_EQ(Count(ini, "\n"), 200000u);
  EXPECT_EQ(Count(ini, "\"1\", \"AGE\", 40 \n"), 100000u);
  EXPECT_EQ(Count(ini, "\"2\", \"AGE\", 50 \n"), 100000u);
}

}  // namespace
