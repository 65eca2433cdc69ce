// The binning run through the model of this build: which observations the
// collector receives (observable, stratum, time-varying covariates), their x
// values by x-axis variable, the profile lengths and positions around
// resets, and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MUtil.h"
#include "driver/ModelException.h"
#include "tests/ModelExceptionText.h"
#include "modes/RunModeWalk.h"
#include "tests/predcheck/PredCheckTestSupport.h"

namespace {

using predcheck_test::BinningRun;
using predcheck_test::TestSubject;
using V = std::vector<double>;

void ExpectNear(const V& got, const V& want, double tol, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i], want[i], tol * (1 + std::fabs(want[i])))
        << what << " " << i;
}

TEST_F(BinningRun, CollectsTheObservableOfTheStratumOnly) {
  TestSubject a, b, c;
  a.wt = 60;
  a.times = {1, 2, 4};
  b.wt = 80;
  b.times = {1, 3};
  b.bql = {false, true};
  c.wt = 60;  // from time 5 on in the stratum WT = 80
  c.times = {2, 6, 8};
  c.wtChangeAt = 5;
  c.newWt = 80;
  Use({a, b, c});

  collector.strata[0] = {"WT", 80};
  iWhichBinOption = 0;
  BinSet bins = Bin();
  ExpectNear(collector.xValues, {1, 3, 6, 8}, 1e-12, "x");
  ExpectNear(collector.dvValues, {2, 4, 7, 9}, 1e-12, "dv");
  EXPECT_EQ(collector.bqlFlags, (std::vector<bool>{false, true, false, false}));
  ASSERT_EQ(collector.subjectIds.size(), 4u);
  EXPECT_EQ(std::string(tarvex.IdText(collector.subjectIds[0].data[4])), "2");
  EXPECT_EQ(std::string(tarvex.IdText(collector.subjectIds[3].data[4])), "3");
  EXPECT_EQ(collector.subjectCount, 3);
  // Subject 3's two observations in the stratum are its positions 0 and 1.
  ExpectNear(collector.sumXByPosition, {(1 + 6) / 2.0, (3 + 8) / 2.0}, 1e-12,
             "position means");
  EXPECT_EQ(bins.binIndices, (std::vector<int>{0, 1, 2, 3}));

  collector.strata[0] = {"WT", 60};
  Bin();
  ExpectNear(collector.xValues, {1, 2, 4, 2}, 1e-12, "x of WT 60");

  // A stratification name that is no model variable: nobody is in it.
  collector.strata[0] = {"NOSUCH", 0};
  Bin();
  EXPECT_EQ(collector.Size(), 0u);

  // Another observable than the model's: nothing is collected.
  collector.strata[0] = Stratum();
  collector.SetObsName("EObs");
  Bin();
  EXPECT_EQ(collector.Size(), 0u);
  EXPECT_EQ(collector.subjectCount, 3);
}

TEST_F(BinningRun, ResetsCountProfileLengthsWithoutRestartingTheCount) {
  TestSubject a, b;
  a.times = {1, 2, 1, 3};  // a reset after the second observation
  a.resetsBefore = {2};
  b.times = {1, 2};
  b.resetsBefore = {0};  // a reset before the first observation
  Use({a, b});
  iWhichBinOption = 0;
  Bin();
  ExpectNear(collector.xValues, {1, 2, 1, 3, 1, 2}, 1e-12, "x");
  ExpectNear(collector.resetIndices, {0, 0, 1, 1, 1, 1}, 0, "resets");
  // Lengths: 2 at a's reset, 4 at its end, 0 at b's reset, 2 at its end.
  EXPECT_EQ(collector.profileLengths, (std::vector<int>{2, 4, 0}));
  EXPECT_EQ(collector.profileLengthCounts, (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(collector.profileCount, 4);
  EXPECT_EQ(collector.countByPosition, (std::vector<int>{2, 2, 1, 1}));
  ExpectNear(collector.sumXByPosition, {1, 2, 1, 3}, 1e-12, "means");

  // k-means from the two most frequent positions.
  iWhichBinOption = 1;
  const BinSet bins = Bin();
  ExpectNear(bins.centres, {1, 7.0 / 3}, 1e-12, "k-means centres");
}

TEST_F(BinningRun, MostFrequentLengthZeroGivesNoBinsAndSaysSo) {
  TestSubject a;
  a.times = {1, 2, 4};
  a.resetsBefore = {0};
  Use({a, a});
  iWhichBinOption = 1;
  testing::internal::CaptureStderr();
  const BinSet bins = Bin();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(KMeansStartCount(collector), 0);
  EXPECT_TRUE(bins.centres.empty());
  EXPECT_EQ(bins.binIndices, (std::vector<int>(6, 0)));
  EXPECT_NE(err.find("k-means binning of 'CObs' formed no bins"),
            std::string::npos)
      << err;

  // Given centres that cannot be read (which the command line refuses) end
  // the run rather than forming no bins.
  iWhichBinOption = 2;
  sBinCenters = "x";
  EXPECT_EQ(ExceptionText([&] { Bin(); }).rfind("option /predcenters \"x\": 'x' is no number", 0),
            0u);
}

TEST_F(BinningRun, XAxisVariables) {
  TestSubject a;
  a.wt = 65;
  a.times = {1, 7, 9};
  a.doseAt = 6;
  Use({a});
  struct Case {
    std::string xVar;
    V x;
  };
  const Case cases[] = {
      {"", {1, 7, 9}},  {"t", {1, 7, 9}},     {"TAD", {1, 1, 3}},
      {"DV", {2, 8, 10}}, {"WT", {65, 65, 65}}, {"NOSUCH", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    collector.SetXVarName(c.xVar);
    Bin();
    ExpectNear(collector.xValues, c.x, 1e-12, c.xVar.c_str());
  }
}

TEST_F(BinningRun, PredAndDvAgainstTheReferenceSubjects) {
  // The reference subjects (with their random effects), whose predictions
  // were computed in R with deSolve.
  UseSubjects({1, 2});
  V pred, dv;
  for (int s : {1, 2})
    for (const auto& o : ref.at(s)) {
      pred.push_back(o.pred);
      dv.push_back(o.y);
    }
  collector.SetXVarName("PRED");
  Bin();
  ExpectNear(collector.xValues, pred, 1e-6, "PRED");
  ExpectNear(collector.dvValues, dv, 1e-12, "DV");
}

TEST_F(BinningRun, FailedSubjectEndsTheRunNamingIt) {
  TestSubject a, b;
  a.times = {1};
  b.times = {1};
  b.withoutCovariate = true;
  Use({a, b});
  const std::string text = ExceptionText([this] { Bin(); });
  EXPECT_EQ(text.rfind("Subject \"2\": ", 0), 0u) << text;
  EXPECT_EQ(_pcb, nullptr);  // the callbacks were removed

  // Without the model's reason the subject is named all the same.
  ClearErrorMsg();
  const SubjectId first = {{-1, -1, -1, -1, tarvex.LookupSubjectIdString("1")}};
  EXPECT_EQ(ExceptionText([&] { ThrowWalkSubjectFailure(first, "binning run"); }),
            "Subject \"1\": its run failed in the binning run and the model "
            "gave no reason");
}

}  // namespace
