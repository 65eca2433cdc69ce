// A covariate whose cells are empty on the first rows of a subject (or of a
// block after a reset) takes its first value there from the start, as the
// encoder has always written it: the value stands before the block's timed
// records. That value is one the user did not write for those rows, so the
// run says so once per covariate statement and data file, naming the first
// empty cell, the subject, the line of the value used and how many subjects
// more it happened to.
#include <string>

#include "tests/encode/EncodeTestSupport.h"

using namespace encodetest;

namespace {

const char kCols[] = "id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT)\nobs(CObs = DV)\n";

TEST(CovariateCarryBack, FirstValueUsedOverEmptyCellsIsSaid) {
  const struct {
    const char* what;
    Inputs in;
    std::string warning;  // after "Warning: Data file '<dir>/"; empty: no word
  } cases[] = {
      {"empty on the dose rows of two subjects",
       Main(kCols,
            "## ID, TIME, AMT, WT, DV\n1, 0, 100, ., .\n1, 1, ., 70, 5\n1, 2, ., 71, 4\n"
            "2, 0, 100, 80, .\n2, 1, ., 80, 6\n3, 0, 100, ., .\n3, 0, ., ., .\n3, 2, ., 90, 3\n"),
       "data1.txt', line 2, column WT: covariate WT is empty, and subject \"1\" gives it no "
       "value before line 3, whose 70 is used from the subject's start (likewise for 1 more "
       "subject).\n"},
      {"empty after a reset, in both blocks of one subject",
       Main(std::string(kCols) + "reset(RST, 1)\n",
            "## ID, TIME, AMT, WT, DV, RST\n1, 0, 100, ., ., 0\n1, 1, ., 70, 5, 0\n"
            "1, 0, 100, ., ., 1\n1, 1, ., 72, 4, 0\n2, 0, 100, 60, ., 0\n2, 1, ., 60, 5, 0\n"
            "2, 0, 100, ., ., 1\n2, 1, ., 62, 4, 0\n"),
       "data1.txt', line 2, column WT: covariate WT is empty, and subject \"1\" gives it no "
       "value before line 3, whose 70 is used from the subject's start (likewise for 1 more "
       "subject).\n"},
      {"empty after a reset alone",
       Main(std::string(kCols) + "reset(RST, 1)\n",
            "## ID, TIME, AMT, WT, DV, RST\n1, 0, 100, 70, ., 0\n1, 1, ., 70, 5, 0\n"
            "1, 0, 100, ., ., 1\n1, 1, ., 72, 4, 0\n"),
       "data1.txt', line 4, column WT: covariate WT is empty, and subject \"1\" gives it no "
       "value after its reset before line 5, whose 72 is used from the reset on.\n"},
      {"subjects without time",
       Main("id(ID)\ncovr(WT = WT)\nobs(CObs = DV)\n", "## ID, WT, DV\n1, NA, 5\n1, 72, 6\n"),
       "data1.txt', line 2, column WT: covariate WT is empty, and subject \"1\" gives it no "
       "value before line 3, whose 72 is used from the subject's start.\n"},
      // A covariate keeps its earlier value over an empty cell: only the
      // cells before the first value take a value from later.
      {"empty in the middle of a subject",
       Main(kCols, "## ID, TIME, AMT, WT, DV\n1, 0, 100, 70, .\n1, 1, ., ., 5\n1, 2, ., 71, 4\n"),
       ""},
      // A row that the statement's filter leaves out is not its row.
      {"first row left out by the row filter",
       Main("id(ID)\ntime(TIME)\ndose(Aa = AMT)\ncovr(WT = WT (\"x\" = 0) (K = \"w\"))\n"
            "obs(CObs = DV)\n",
            "## ID, TIME, AMT, K, WT, DV\n1, 0, 100, d, ., .\n1, 1, ., w, 70, 5\n"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    InputRun run(c.in);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.warning.empty()) {
      EXPECT_EQ(err.find("Warning"), std::string::npos) << err;
      continue;
    }
    EXPECT_EQ(Count(err, "Warning"), 1u) << err;
    EXPECT_NE(err.find("Warning: Data file '" + run.dir.path() + "/" + c.warning),
              std::string::npos)
        << err;
  }
}

// The value said is the value used: each subject's first value stands before
// its first row (dose or not), and IniCovr.txt records it.
TEST(CovariateCarryBack, TheValueSaidIsTheValueUsed) {
  testing::internal::CaptureStderr();
  InputRun run(Main(kCols, "## ID, TIME, AMT, WT, DV\n1, 0, 100, ., .\n1, 1, ., 70, 5\n"
                           "1, 2, ., 71, 4\n"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.Listing2().rfind(OuterIds() + "ID5 0 \nCLR_RESET CLR NUM 70 COVR WT \n"
                                              "INIT1 \nNUM 0 DT \nCLR NUM 100 BOLUS1 Aa \n",
                                 0),
            0u)
      << run.Listing2();
  EXPECT_EQ(run.File("IniCovr.txt"), "\"\", \"\", \"\", \"\", \"1\", \"WT\", 70 \n");
}

}  // namespace
