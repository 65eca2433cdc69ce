// The codings of a BQL column (obs(..., bql = COL)): what becomes of each
// row (an observation, a censored one, or none), and the warning that says
// so where the flag does not mean what it seems to.
#include "data/BqlFlags.h"
#include "tests/encode/EncodeTestSupport.h"
#include "tests/encode/InProcessRun.h"

using namespace encodetest;

namespace {

struct Coding {
  const char* what;
  const char* rows;  // rows of ID, TIME, DV, BQL after the names line
  double limit;      // the model's limit of quantification (0: none)
  const char* body;  // stream 1 after the frame
  const char* warning;  // the BQL warning, or "" for none
};

TEST(BqlFlags, EachCodingSaysWhatBecomesOfItsRow) {
  const char* const kDroppedRow =
      "Warning: Data file 'data1.txt', line 2: the row is flagged below the quantification "
      "limit in BQL but has no value in DV: the row is not an observation (the model gives "
      "CObs no limit of quantification to censor it at; give the limit in DV).\n";
  const Coding codings[] = {
      {"flag with a value: censored at the value", "1, 0, 0.2, 1\n", 0,
       "STRTOBS CLR NUM 0.2 OBS_BQL CObs ENDOBS \nENDROW \n\n", ""},
      {"flag with a value, model limit: the value stands", "1, 0, 0.2, 1\n", 0.5,
       "STRTOBS CLR NUM 0.2 OBS_BQL CObs ENDOBS \nENDROW \n\n", ""},
      {"flag without a value, no model limit: no observation", "1, 0, ., 1\n", 0, "\n",
       kDroppedRow},
      {"flag without a value, model limit: censored at the limit",
       "1, 0, ., 1\n1, 1, , 2\n1, 2, 3, 1\n", 0.5,
       "STRTOBS CLR NUM 0.5 OBS_BQL CObs ENDOBS \nENDROW \n"
       "NUM 1 DT \nSTRTOBS CLR NUM 0.5 OBS_BQL CObs ENDOBS \nENDROW \n"
       "NUM 1 DT \nSTRTOBS CLR NUM 3 OBS_BQL CObs ENDOBS \nENDROW \n\n",
       "Warning: Data file 'data1.txt', line 2: the row is flagged below the quantification "
       "limit in BQL but has no value in DV: it is counted as a censored observation at the "
       "model's limit of quantification, 0.5 (1 later row too).\n"},
      {"flag 0: measured, also below the model limit", "1, 0, 0.3, 0\n", 0.5,
       "STRTOBS CLR NUM 0.3 OBS CObs ENDOBS \nENDROW \n\n", ""},
      {"empty flag: measured", "1, 0, 0.3, .\n1, 1, 0.4, \n", 0,
       "STRTOBS CLR NUM 0.3 OBS CObs ENDOBS \nENDROW \n"
       "NUM 1 DT \nSTRTOBS CLR NUM 0.4 OBS CObs ENDOBS \nENDROW \n\n",
       ""},
      {"no flag and no value: nothing", "1, 0, ., .\n", 0.5, "\n", ""},
  };
  for (const Coding& c : codings) {
    SCOPED_TRACE(c.what);
    Inputs in{"id(ID)\ntime(TIME)\nobs(CObs = DV, bql = BQL)\n",
              std::string("## ID, TIME, DV, BQL\n") + c.rows};
    in.encode = false;
    // The model of this build gives no limit: the reading warns as without
    // one, and the mapping is given the case's limit before the warning is
    // asked for again and the subjects are encoded.
    testing::internal::CaptureStderr();
    InputRun run(in);
    const std::string read = testing::internal::GetCapturedStderr();
    for (auto& m : tarvex.rd1.colmaps)
      if (auto* o = dynamic_cast<CColumnMappingObservation*>(m.get())) o->dLLOQ = c.limit;
    testing::internal::CaptureStderr();
    WarnOfBqlFlags(tarvex.rd1);
    const std::string warned = testing::internal::GetCapturedStderr();
    tarvex.ReadDataFile_Phase2();
    EXPECT_EQ(SubjectBody(run.Listing1()), c.body);
    // The messages name the data file by its path.
    std::string expected = c.warning;
    const std::string name = "'data1.txt'";
    if (!expected.empty())
      expected.replace(expected.find(name), name.size(), "'" + run.dir.Path("data1.txt") + "'");
    EXPECT_EQ(warned, expected);
    // One warning per kind: no general "read as missing" cell warning
    // beside it for the flag column.
    EXPECT_EQ(read.find("neither a number nor a missing value"), std::string::npos) << read;
    if (c.limit == 0) EXPECT_NE(read.find(warned), std::string::npos) << read;
  }
}

// Flags written as words (Y, yes, N) would be read as missing, and the rows
// they flag fitted as measured values, not censored: the run is refused at
// the first, naming it and counting the later ones (it was once warned of,
// and the rows fitted as measured).
TEST(BqlFlags, WordFlagsAreRefused) {
  const Outcome o = ReadInProcess(Inputs{"id(ID)\ntime(TIME)\nobs(CObs = DV, bql = BQL)\n",
                                         "## ID, TIME, DV, BQL\n1, 0, 0.5, Y\n1, 1, 0.5, yes\n"
                                         "1, 2, 4, N\n"});
  EXPECT_TRUE(o.refused);
  EXPECT_NE(o.errors.find("data1.txt', line 2, column BQL: the BQL flag 'Y' of CObs is not a "
                          "number (2 later rows too): read as missing, the rows flagged with "
                          "words would not be censored, and those with a value in DV would be "
                          "fitted as measured values; write the flags as 1 (below the "
                          "quantification limit) and 0.\n"),
            std::string::npos)
      << o.errors;
  EXPECT_EQ(o.errors.find("Warning"), std::string::npos) << o.errors;
}

}  // namespace
