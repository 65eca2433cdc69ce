// The sizing call: counts, names, the observation index, the sampling
// settings by method and origin of the run, and the report for a model
// without random effects.
#include <memory>

#include "data/ColumnMapping.h"
#include "data/ReadData.h"
#include "driver/Tarvex.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using EngineSizingTest = EngineTest;
// Sizing leaves its results in this shared state and the checks read them back through g. A test
// that sizes more than once therefore calls cleanmemory() and then ResetEngineState() in between,
// so that a check cannot pass on a value left by the earlier sizing.
GlobalVariables& g = global_variables;

TEST_F(EngineSizingTest, SampleCountsByMethodAndOrigin) {
  // The first four fields are the inputs of a run; nsampset and izudod are the values expected
  // after sizing.
  struct Case {
    int method;
    int fromFrontEnd;
    int isample;
    const char* zudodFile;  // null: none
    int nsampset;
    int izudod;
  };
  // Method 7 ignores isample: 300 and 12 both give 1002, which is 167 * 6. Elsewhere the count
  // goes up to the next multiple of 6, so 13 becomes 18 and 300 stays as it is; 0 stays 0, while
  // -5 gives 6.
  const Case cases[] = {
      {7, 0, 300, nullptr, 1002, 0},  // 999, then rounded up to a multiple of 6
      {7, 1, 12, nullptr, 1002, 0},
      {1, 0, 100, nullptr, 300, 1},   // outside the front end ZUDOD starts from 300
      {1, 1, 100, nullptr, 102, 1},   // the front end's count, rounded up
      {1, 0, 100, "50\n", 54, 1},     // the ZUDOD flag file's count, rounded up
      {1, 1, 100, "50\n", 102, 1},    // the front end never reads the flag files
      {3, 0, 300, nullptr, 300, 0},
      {3, 0, 0, nullptr, 0, 0},
      {3, 0, -5, nullptr, 6, 0},
      {2, 0, 13, nullptr, 18, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " front end "
                                    << c.fromFrontEnd << " isample " << c.isample);
    ResetEngineState();
    // The file written for one row would still be there for the next, so a row with a null
    // zudodFile has to start by removing it.
    std::remove("zudodflags.asc");
    if (c.zudodFile) WriteFileText("zudodflags.asc", c.zudodFile);
    tarvex.bRunFromUI = c.fromFrontEnd;
    tarvex.iSample = c.isample;
    Size(c.method);
    EXPECT_EQ(g.nsampset, c.nsampset);
    EXPECT_EQ(g.izudod, c.izudod);
    EXPECT_EQ(g.itestui, c.fromFrontEnd);
    cleanmemory();
  }
}

TEST_F(EngineSizingTest, EveryMethodGetsTheSameSizesButItsOwnSamplingAndDerivatives) {
  // Set once, ahead of the loop: ResetEngineState() leaves the run state alone, so each method
  // sees 301.
  tarvex.iSample = 301;
  for (int method : {1, 2, 3, 4, 5, 6, 7, 8, 9, 100}) {
    SCOPED_TRACE(method);
    ResetEngineState();
    // The returned length is three square matrices of the packed dimension: 3 * 5 * 5 = 75, with 3
    // thetas and 2 omega elements packed.
    EXPECT_EQ(Size(method, {2, 3}), 75);
    EXPECT_EQ(g.nsub, 2);
    EXPECT_EQ(g.ntheta, 3);
    EXPECT_EQ(g.leneta, 2);
    EXPECT_EQ(g.npackglobal, 5);
    EXPECT_EQ(g.hessiandimension, 5);
    EXPECT_EQ(g.totalobsnumber, 5);
    // 301 rounds up to 306. Method 1 outside the front end disregards it and starts from 300,
    // already a multiple of 6.
    EXPECT_EQ(g.nsampset, method == 7 ? 1002 : method == 1 ? 300 : 306);
    EXPECT_EQ(g.izudod, method == 1 ? 1 : 0);
    // The first dimension matches ntheta (3) for method 6 and leneta (2) for the others.
    EXPECT_EQ(g.modeljacob.dim1(), method == 6 ? 3 : 2);
    EXPECT_EQ(g.modeljacob.dim2(), 5);
    cleanmemory();
  }
}

// The numeric settings differ from one another (3, -2, 7, 2, 40, 4), so a value stored in the
// wrong field shows up.
TEST_F(EngineSizingTest, ZudodSettingsComeFromTheRunStateForMethodOneOnly) {
  tarvex.bRunFromUI = 1;
  tarvex.iMapAssist = 3;
  tarvex.iMcPem = 1;
  tarvex.dAccRatio = 0.25;
  tarvex.iImpSampDof = -2;
  tarvex.iBurnin = 7;
  tarvex.iNonOmegaBurn = 1;
  tarvex.iScramble = 2;
  tarvex.iPemRunAll = 1;
  tarvex.iSirSamp = 40;
  tarvex.iMapNP = 4;
  Size(1);
  EXPECT_EQ(g.impmapflag, 3);
  EXPECT_EQ(g.iflagmcpem, 1);
  EXPECT_EQ(g.accratio, 0.25);
  EXPECT_EQ(g.impsampdof, -2);
  EXPECT_EQ(g.nqrburn, 7);
  EXPECT_EQ(g.ifreezeomegaburn, 1);
  EXPECT_EQ(g.iflagscramble, 2);
  EXPECT_EQ(g.irunall, 1);
  EXPECT_EQ(g.nchain, 40);
  EXPECT_EQ(g.ngetmapnp, 4);
  cleanmemory();

  ResetEngineState();
  // The run state still holds the values set above, so the zeros below show that method 5 does not
  // take them over, rather than that they were absent.
  Size(5);
  EXPECT_EQ(g.impmapflag, 0);
  EXPECT_EQ(g.accratio, 0.0);
  EXPECT_EQ(g.iflagscramble, 0);
  EXPECT_EQ(g.irunall, 1);  // every method
  cleanmemory();
}

TEST_F(EngineSizingTest, PresampleCountComesFromTheFlagFileOrTheFrontEnd) {
  // Outside the front end: only the engine flag file decides (default 1).
  tarvex.iPresample = 7;
  Size(1);
  EXPECT_EQ(g.npresample, 1);
  EXPECT_EQ(g.ipresample, 0);
  // The sizing leaves an empty flag file behind, which is why it is removed before the front-end
  // cases.
  EXPECT_TRUE(FileExists("tarvexflags.asc"));
  EXPECT_EQ(ReadFileText("tarvexflags.asc"), "");
  cleanmemory();

  // Through the front end the flag file is neither read nor created.
  std::remove("tarvexflags.asc");
  // 7 is taken as given; 0 and -3 fall back to 1, so the count never drops below one.
  for (int option : {7, 0, -3}) {
    ResetEngineState();
    tarvex.bRunFromUI = 1;
    tarvex.iPresample = option;
    Size(1);
    EXPECT_EQ(g.npresample, option > 0 ? option : 1);
    cleanmemory();
  }
  // One check after the loop covers all three runs, since a file created by one of them would
  // still exist.
  EXPECT_FALSE(FileExists("tarvexflags.asc"));
}

TEST_F(EngineSizingTest, ModelWithoutRandomEffectsIsReportedToAFreshLogAndStderr) {
  stubModel.ranefNames.clear();
  // Old text is planted so that the exact comparison below fails if the report is appended instead
  // of replacing the log.
  WriteFileText("tarvex7engine.log", "an older run's log\n");
  testing::internal::CaptureStderr();
  Size(3);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string lines =
      "Current engine is not applicable without random effects.\n"
      "Naive Pooled engine is recommended.\n";
  EXPECT_EQ(ReadFileText("tarvex7engine.log"), lines);
  EXPECT_EQ(err, lines);
  cleanmemory();

  // The naive pooled method runs without random effects: no report.
  std::remove("tarvex7engine.log");
  ResetEngineState();
  testing::internal::CaptureStderr();
  Size(6);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(FileExists("tarvex7engine.log"));
  cleanmemory();
}

TEST_F(EngineSizingTest, ThetaNamesSkipFrozenFixedEffectsAndKeepModelOrder) {
  // The map gives each fixed effect its theta position from 0, and -1 marks a frozen one. With
  // tvCl left out, tvKa moves to position 1, which is element 2 of the engine's arrays, counted
  // from 1.
  stubModel.fixefNames = {"tvV", "tvCl", "tvKa", "CEps"};
  stubModel.thetaMap = {0, -1, 1, 2};
  // A name longer than the field is cut at its end.
  stubModel.ranefNames = {"nV", std::string(150, 'x')};
  Size(3);
  ASSERT_EQ(g.ntheta, 3);
  ASSERT_EQ(g.fixedeffectnames.size(), 3);
  EXPECT_EQ(TrimmedText(g.fixedeffectnames(1)), "tvV");
  EXPECT_EQ(TrimmedText(g.fixedeffectnames(2)), "tvKa");
  EXPECT_EQ(TrimmedText(g.fixedeffectnames(3)), "CEps");
  // Names are blank-padded to 100 characters, so the raw field is read with an explicit length: 3
  // letters and 97 blanks.
  EXPECT_EQ(std::string(g.fixedeffectnames(1).data(), 100), "tvV" + std::string(97, ' '));
  EXPECT_EQ(TrimmedText(g.randomeffectnames(2)), std::string(100, 'x'));
  cleanmemory();
}

TEST_F(EngineSizingTest, ObservationIndexAndTotals) {
  // newsub holds where each subject's observations start, counted from 1, plus a closing entry of
  // total + 1. Counts 2, 0, 3 give 1, 3, 3, 6; subject i owns newsub(i) to newsub(i+1) - 1, an
  // empty range for subject 2.
  Size(3, {2, 0, 3});
  ASSERT_EQ(g.newsub.size(), 4);
  EXPECT_EQ(g.newsub(1), 1);
  EXPECT_EQ(g.newsub(2), 3);
  EXPECT_EQ(g.newsub(3), 3);  // the subject without observations stays
  EXPECT_EQ(g.newsub(4), 6);
  EXPECT_EQ(g.nobstotal, 5);
  EXPECT_EQ(g.totalobsnumber, 5);
  EXPECT_EQ(g.nobsmax, 3);
  EXPECT_EQ(g.nobs, 3);  // the last subject's count
  EXPECT_EQ(g.wresall.size(), 5);
  cleanmemory();

  ResetEngineState();
  // With no subjects only the closing entry remains, 0 + 1 = 1.
  Size(3, {});
  EXPECT_EQ(g.newsub.size(), 1);
  EXPECT_EQ(g.newsub(1), 1);
  EXPECT_EQ(g.nobstotal, 0);
  EXPECT_EQ(g.nobsmax, 0);
  EXPECT_EQ(g.totalobsnumber, 0);
  cleanmemory();
}

TEST_F(EngineSizingTest, ResidualErrorNamesAndCategoryCountsOfTheObservedVariables) {
  stubModel.obsNames = {"CObs", "Resp", ""};
  stubModel.obsSigmaNames = {"CEps", "REps", ""};
  auto obs = std::make_shared<CColumnMappingObservation>();
  obs->sObsName = "Resp";
  // The number of pairs in the mapping is what becomes the category count of Resp, here 3.
  for (int k = 0; k < 3; ++k) obs->pairs.push_back(std::make_shared<CNameNumberPair>());
  tarvex.rd1.colmaps.push_back(obs);
  Size(3);
  // Cleared before the first ASSERT, which would leave the test on failure with the mapping still
  // in the shared run state.
  tarvex.rd1.colmaps.clear();
  StandardErrorVariables& s = standarderrorvariables;
  ASSERT_EQ(s.stddevnum, 3);
  EXPECT_EQ(TrimmedText(s.stddevnames(1)), "CEps");
  EXPECT_EQ(TrimmedText(s.stddevnames(2)), "REps");
  EXPECT_EQ(TrimmedText(s.stddevnames(3)), "");
  EXPECT_EQ(s.stddevobsnum(1), 0);  // no mapping carries it
  EXPECT_EQ(s.stddevobsnum(2), 3);
  EXPECT_EQ(s.stddevobsnum(3), 0);  // no name
  cleanmemory();
}

TEST_F(EngineSizingTest, LongPackedVectorsAreCountedWithoutWritingPastTheScratchVector) {
  stubModel.ranefNames.assign(30, "n");
  // A full lower triangle of 30 random effects has 30 * 31 / 2 = 465 elements; with 3 thetas that
  // makes 468.
  stubModel.nPack = 3 + 30 * 31 / 2;  // every theta and every omega element
  const int lstderr = Size(3, {1});
  EXPECT_EQ(g.npackglobal, 468);
  EXPECT_EQ(g.hessiandimension, 468);
  EXPECT_EQ(lstderr, 3 * 468 * 468);
  cleanmemory();
}

TEST_F(EngineSizingTest, ObservationCountOfASubjectThroughTheBridge) {
  // Must stay alive through the loop, because its destructor clears the run's subjects.
  StubSubjects run({4, 0, 1});
  struct Case {
    int subject;  // from 1
    int count;
  };
  // Subjects 1 to 3 exist; 0, 4 and -2 lie outside the run and yield a count of 0.
  const Case cases[] = {{1, 4}, {2, 0}, {3, 1}, {0, 0}, {4, 0}, {-2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    // n starts at -1, a value no case expects, so a call that leaves it unwritten fails even where
    // the count is 0.
    int i = c.subject, n = -1;
    getnobs1_(&i, &n);
    EXPECT_EQ(n, c.count);
  }
}

}  // namespace
