// The per-observation file of the predictive check: the rows stored while
// recording, their completion by DumpPredCk (cyclic predictions and factors,
// the size checks), and the text of every field.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/Tarvex.h"
#include "modes/BinDataCollector.h"
#include "modes/Predout.h"
#include "mutil/MissingValue.h"
#include "tests/ModelExceptionText.h"

namespace {

using V = std::vector<double>;

// predout and tarvex are globals, so each test attaches its own temporary file and collector and
// must detach them and empty the id table at the end.
class PredoutFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The comma and the quotes force the id to be quoted in the file, with each inner quote
    // doubled.
    odd = tarvex.InternSubjectIdString("A,\"q\"");
    plain = tarvex.InternSubjectIdString("7");
    // The index is looked up again once both ids are in the table, so the tests do not depend on
    // the first index surviving the second insertion.
    odd = tarvex.LookupSubjectIdString("A,\"q\"");
    file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    collector.strata.assign(3, Stratum());
    // The value 70.5 appears under STRAT1; the two default strata print as 0.
    collector.strata[0] = {"WT", 70.5};
    pGetBinCollector = &collector;
    predout.InitPredCk(file);
    predout.InitPredCkStratum();
  }
  void TearDown() override {
    pGetBinCollector = nullptr;
    // The file is detached first, so the dump discards leftover rows and writes nothing to the
    // stream closed next.
    predout.InitPredCk(nullptr);
    predout.DumpPredCk({}, {}, {});
    std::fclose(file);
    for (int i = 0; i < tarvex.nIds; ++i) {
      delete[] tarvex.idTable[i];
      tarvex.idTable[i] = nullptr;
    }
    tarvex.nIds = 0;
  }

  // Two replicates of subject `odd` (observations at 1 and 2, a reset
  // between them) and subject `plain` (one observation of category 2).
  void Replicates() {
    // The rows that follow this first call carry replicate 0; the call ending each pass moves on
    // to the next number.
    predout.IncReplicate();
    predout.SetRecording(true);
    for (int r = 0; r < 2; ++r) {
      predout.OnPredCkId(SubjectId{{-1, -1, -1, -1, odd}});
      predout.OnPredCkObserve(1, "CObs", -1, 10 + r);
      // Both observations around the reset become rows, although only one DumpNewRowPredCk follows
      // them, and the reset adds no row itself.
      predout.OnPredCkReset();
      predout.OnPredCkObserve(2, "CObs", -1, MISSING_VALUE);
      predout.DumpNewRowPredCk();
      // The id stands at levels 1 and 5, so ID1 and ID5 are filled; a level of -1 gives an empty
      // field.
      predout.OnPredCkId(SubjectId{{plain, -1, -1, -1, plain}});
      predout.OnPredCkObserve(3, "E", 2, 1);
      predout.DumpNewRowPredCk();
      // Nothing is pending here, so no row is added: a replicate has three rows, not four.
      predout.DumpNewRowPredCk();  // the replicate's end
      predout.IncReplicate();
    }
  }

  std::string Written() {
    // The stream is still open for writing, so its buffer is flushed before the same stream is
    // read from the start.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
    return text;
  }

  CGetBinDataCollector collector;
  std::FILE* file = nullptr;
  int odd = -1, plain = -1;
};

const char* const kHeader =
    "STRAT1,STRAT2,STRAT3,ID1,ID2,ID3,ID4,ID5,IVAR,DV,PRED,COR_FACTOR,DV_COR,"
    "OBSNAME,REPLICATE\n";

TEST_F(PredoutFile, RowsWithoutPredictionsOrFactors) {
  // Rows before recording (the population run) are not kept.
  predout.OnPredCkObserve(5, "CObs", -1, 1);
  predout.DumpNewRowPredCk();
  predout.InitPredCkStratum();
  Replicates();
  ASSERT_EQ(predout.Rows().size(), 6u);
  predout.DumpPredCk({}, {}, {});
  EXPECT_TRUE(predout.Rows().empty());
  EXPECT_EQ(Written(), std::string(kHeader) +
                           "70.5,0,0,,,,,\"A,\"\"q\"\"\",1,10,.,.,.,\"CObs\",0\n"
                           "70.5,0,0,,,,,\"A,\"\"q\"\"\",2,.,.,.,.,\"CObs\",0\n"
                           "70.5,0,0,\"7\",,,,\"7\",3,1,.,.,.,\"E_2\",0\n"
                           "70.5,0,0,,,,,\"A,\"\"q\"\"\",1,11,.,.,.,\"CObs\",1\n"
                           "70.5,0,0,,,,,\"A,\"\"q\"\"\",2,.,.,.,.,\"CObs\",1\n"
                           "70.5,0,0,\"7\",,,,\"7\",3,1,.,.,.,\"E_2\",1\n");
}

TEST_F(PredoutFile, PredictionsAndFactorsRepeatPerReplicate) {
  Replicates();
  // Predictions and factors have one entry per observation and are reused in each replicate;
  // corrected values have one per row. Row 3, the first of replicate 1, takes prediction 4 and
  // factor 2 again but corrected value 23. A missing factor prints as '.', while its corrected
  // value 21 is still written.
  predout.DumpPredCk({4, 5, 6}, {2, MISSING_VALUE, 1}, {20, 21, 22, 23, 24, 25});
  const std::string text = Written();
  EXPECT_NE(text.find(",1,10,4,2,20,\"CObs\",0\n"), std::string::npos) << text;
  EXPECT_NE(text.find(",2,.,5,.,21,\"CObs\",0\n"), std::string::npos) << text;
  EXPECT_NE(text.find(",1,11,4,2,23,\"CObs\",1\n"), std::string::npos) << text;
  EXPECT_NE(text.find(",3,1,6,1,25,\"E_2\",1\n"), std::string::npos) << text;
}

TEST_F(PredoutFile, ListsThatDoNotFitTheRowsEndTheRun) {
  // Four predictions or factors do not divide the 6 rows evenly. Three factors do, but three
  // corrected values are too few, as each row needs its own.
  struct Case {
    V preds, factors, corrected;
    const char* message;
  } cases[] = {
      {{1, 2, 3, 4}, {}, {}, "PRED size mismatch.\n"},
      {{}, {1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}, "Correction factor size mismatch.\n"},
      {{}, {1, 2, 3}, {1, 2, 3}, "Predcorrected simvalue size mismatch.\n"},
  };
  for (const Case& c : cases) {
    Replicates();
    EXPECT_EQ(ExceptionText([&] { predout.DumpPredCk(c.preds, c.factors, c.corrected); }),
              c.message);
    predout.InitPredCk(nullptr);  // without a file the rows are dropped
    predout.DumpPredCk({}, {}, {});
    predout.InitPredCk(file);
    predout.InitPredCkStratum();
  }
  // A stratum without simulated observations writes nothing and fits any
  // list.
  predout.DumpPredCk({1, 2}, {1, 2}, {});
  // One header comes from SetUp and one from each of the three cases that attach the file again.
  // No data line appears, so a refused dump throws before it writes a row.
  EXPECT_EQ(Written(), std::string(kHeader) + kHeader + kHeader + kHeader);
}

}  // namespace
