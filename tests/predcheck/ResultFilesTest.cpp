// The result files of one observable in one stratum (AfterPCStuff): every
// line of a small continuous and a small categorical case worked by hand
// with the quantile rule (position p (n + 1) / 100 - 1, interpolated), the
// BQL switch and the LLOQ choice, and bins that no index names.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/Tarvex.h"
#include "modes/BinDataCollector.h"
#include "modes/PredCheckCategories.h"
#include "modes/PredCheckResults.h"
#include "modes/PredCheckStats.h"
#include "modes/Predout.h"

namespace {

using V = std::vector<double>;

class ResultFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    id = tarvex.InternSubjectIdString("s\"1");
    for (std::FILE*& f : files) {
      f = std::tmpfile();
      ASSERT_NE(f, nullptr);
    }
    c.SetObsName("CObs");
    c.strata.assign(3, Stratum());
    c.strata[0] = {"WT", 1};
    c.xValues = {1, 1, 2, 2};
    c.dvValues = {1, 3, 0.1, 5};
    c.bqlFlags = {false, false, true, false};
    c.resetIndices = {0, 0, 0, 1};
    c.subjectIds.assign(4, SubjectId{{-1, -1, -1, -1, id}});
    bins.centres = {1, 2};
    bins.lowerBounds = {0, 1.5};
    bins.upperBounds = {1.5, 2};
    bins.binIndices = {0, 0, 1, 1};
    daPredCheckPredObsAllReps = {2, 4, 0.05, 6, 1, 3, 0.2, 8};
    in.PI = {50};
    in.PE = {50};
    pf.data = files[0];
    pf.oneLevel = files[1];
    pf.twoLevel = files[2];
    pf.bql = files[3];
  }
  void TearDown() override {
    for (std::FILE* f : files) std::fclose(f);
    daPredCheckPredObsAllReps.clear();
    yCatBoundaries.clear();
    for (int i = 0; i < tarvex.nIds; ++i) {
      delete[] tarvex.idTable[i];
      tarvex.idTable[i] = nullptr;
    }
    tarvex.nIds = 0;
  }

  // New empty files in place of the four.
  void FreshFiles() {
    for (std::FILE*& f : files) {
      std::fclose(f);
      f = std::tmpfile();
    }
    pf = {files[0], files[1], files[2], files[3]};
  }

  // The lines written to the four files.
  std::array<std::string, 4> Run(const PredCkCategories& cats = {}) {
    testing::internal::CaptureStderr();
    AfterPCStuff(c, in, pf, bins, cats);
    err = testing::internal::GetCapturedStderr();
    std::array<std::string, 4> out;
    for (int k = 0; k < 4; ++k) {
      std::fflush(files[k]);
      std::rewind(files[k]);
      char buf[4096];
      const size_t n = std::fread(buf, 1, sizeof buf, files[k]);
      out[k].assign(buf, n);
    }
    return out;
  }

  CGetBinDataCollector c;
  BinSet bins;
  PredCkStratumInput in;
  PredCkFiles pf;
  std::FILE* files[4] = {};
  std::string err;
  int id = -1;
};

const char* const kData =
    "1,0,0,,,,,\"s\"\"1\",1,1,,\"CObs\",0\n"
    "1,0,0,,,,,\"s\"\"1\",1,3,,\"CObs\",0\n"
    "1,0,0,,,,,\"s\"\"1\",2,BLOQ,0.1,\"CObs\",0\n"
    "1,0,0,,,,,\"s\"\"1\",2,5,,\"CObs\",1\n";

TEST_F(ResultFiles, ContinuousObservable) {
  const auto out = Run();
  EXPECT_EQ(out[0], kData);
  // Pooled replicates: bin 0 holds 2, 4, 1, 3; bin 1 0.05, 6, 0.2, 8.
  EXPECT_EQ(out[1],
            "1,0,0,0,1,1.5,2.5,\"CObs\",\"50%\" \n"
            "1,0,0,1.5,2,2,3.1,\"CObs\",\"50%\" \n");
  // Observed medians 2 and 2.55; the replicates' medians 3, 2 and 3.025,
  // 4.1 have the medians 2.5 and 3.5625.
  EXPECT_EQ(out[2],
            "1,0,0,0,1,1.5,2,,\"CObs\",\"50%\",\"--\" \n"
            "1,0,0,1.5,2,2,2.55,,\"CObs\",\"50%\",\"--\" \n"
            "1,0,0,0,1,1.5,,2.5,\"CObs\",\"50%\",\"50%\" \n"
            "1,0,0,1.5,2,2,,3.5625,\"CObs\",\"50%\",\"50%\" \n");
  EXPECT_EQ(out[3], "");
  EXPECT_EQ(err, "");
}

TEST_F(ResultFiles, BqlSwitchOn) {
  in.bql = true;
  in.lloqCandidates = {0.1, 0.2, 0.2};
  const auto out = Run();
  EXPECT_EQ(out[0], kData);
  // Bin 1 has half its observed values below the limit: its observed median
  // is not written.
  EXPECT_EQ(out[2],
            "1,0,0,0,1,1.5,2,,\"CObs\",\"50%\",\"--\" \n"
            "1,0,0,0,1,1.5,,2.5,\"CObs\",\"50%\",\"50%\" \n"
            "1,0,0,1.5,2,2,,3.5625,\"CObs\",\"50%\",\"50%\" \n");
  // The limit is 0.2, the most frequent candidate: the simulated fractions
  // below it are 0, 0 in bin 0 and 0.5, 0 in bin 1.
  EXPECT_EQ(out[3],
            "1,0,0,0,1,1.5,0,,\"CObs\",\n"
            "1,0,0,1.5,2,2,0.5,,\"CObs\",\n"
            "1,0,0,0,1,1.5,,0,\"CObs\",\"50%\"\n"
            "1,0,0,1.5,2,2,,0.25,\"CObs\",\"50%\"\n");
  EXPECT_EQ(err,
            "Warning: Multiple LLOQ values were found for CObs, and the LLOQ value used "
            "to generate the worksheet PredCheck_BQLFraction is 0.200000 (the most "
            "frequent of the values from 0.1 to 0.2 that its observations give)\n");
}

TEST_F(ResultFiles, LloqChoice) {
  struct Case {
    double lloq;
    bool bql;
    V candidates;
    double want;
    bool message;
  } cases[] = {{0, true, {0.1, 0.2, 0.2}, 0.2, true},
               {0, true, {0.1, 0.2}, 0.1, true},
               {0, true, {0.1, 0.1}, 0.1, false},
               {0, false, {0.1}, 0, false},
               {0.5, true, {0.1}, 0.5, false},
               {0, true, {}, 0, false}};
  for (const Case& k : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ChooseLloq(k.lloq, k.bql, k.candidates, "Y"), k.want);
    EXPECT_EQ(testing::internal::GetCapturedStderr().empty(), !k.message);
  }
}

TEST_F(ResultFiles, WithoutPercentsOnlyObservedLines) {
  in.PE.clear();
  in.bql = true;
  auto out = Run();
  EXPECT_EQ(out[2],
            "1,0,0,0,1,1.5,2,,\"CObs\",\"50%\",\"--\" \n");
  in.PI.clear();
  FreshFiles();
  out = Run();
  EXPECT_EQ(out[1], "");
  EXPECT_EQ(out[2], "");
  EXPECT_EQ(out[3],
            "1,0,0,0,1,1.5,0,,\"CObs\",\n"
            "1,0,0,1.5,2,2,0.5,,\"CObs\",\n");
}

// A count and an event observable alike (an event record's value is the
// number of events since the record before).
TEST_F(ResultFiles, CategoricalObservable) {
  for (int kind : {2, 3}) {
    SCOPED_TRACE(kind);
    in.kind = kind;
    FreshFiles();
    c.dvValues = {0, 1, 1, 2};
    daPredCheckPredObsAllReps = {0, 1, 2, 2, 1, 1, 1, 0};
    PredCkCategories cats;
    CalculateYCategoriesForOrdinalData(c, cats.valueToCategory, cats.labels);
    const auto out = Run(cats);
    EXPECT_EQ(out[0],
              "1,0,0,,,,,\"s\"\"1\",1,0,\"CObs\",0\n"
              "1,0,0,,,,,\"s\"\"1\",1,1,\"CObs\",0\n"
              "1,0,0,,,,,\"s\"\"1\",2,1,\"CObs\",0\n"
              "1,0,0,,,,,\"s\"\"1\",2,2,\"CObs\",1\n");
    // Per replicate and bin the fraction of each category; their medians over
    // the two replicates.
    EXPECT_EQ(out[1],
              "1,0,0,0,1,1.5,0.25,\"CObs\",\"50%\",\"CObs=0\" \n"
              "1,0,0,0,1,1.5,0.75,\"CObs\",\"50%\",\"CObs=1\" \n"
              "1,0,0,0,1,1.5,0,\"CObs\",\"50%\",\"CObs=2\" \n"
              "1,0,0,1.5,2,2,0.25,\"CObs\",\"50%\",\"CObs=0\" \n"
              "1,0,0,1.5,2,2,0.25,\"CObs\",\"50%\",\"CObs=1\" \n"
              "1,0,0,1.5,2,2,0.5,\"CObs\",\"50%\",\"CObs=2\" \n");
    EXPECT_EQ(out[2],
              "1,0,0,0,1,1.5,0.5,,\"CObs\",\"50%\",\"--\",\"CObs=0\" \n"
              "1,0,0,0,1,1.5,0.5,,\"CObs\",\"50%\",\"--\",\"CObs=1\" \n"
              "1,0,0,0,1,1.5,0,,\"CObs\",\"50%\",\"--\",\"CObs=2\" \n"
              "1,0,0,1.5,2,2,0,,\"CObs\",\"50%\",\"--\",\"CObs=0\" \n"
              "1,0,0,1.5,2,2,0.5,,\"CObs\",\"50%\",\"--\",\"CObs=1\" \n"
              "1,0,0,1.5,2,2,0.5,,\"CObs\",\"50%\",\"--\",\"CObs=2\" \n");
    EXPECT_EQ(out[3], "");
  }
}

// k-means without bins leaves every index at 0; given centres without a
// number leave none: no statistic, no line, only the data.
TEST_F(ResultFiles, ObservationsWithoutBins) {
  for (const std::vector<int>& indices : {std::vector<int>{0, 0, 0, 0}, std::vector<int>{}}) {
    in.kind = 0;
    in.bql = true;
    bins = BinSet();
    bins.binIndices = indices;
    FreshFiles();
    const auto out = Run();
    EXPECT_EQ(out[0], kData);
    EXPECT_EQ(out[1] + out[2] + out[3], "");
  }
}

}  // namespace
