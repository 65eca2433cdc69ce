// Prediction and variance corrections: the bin medians, the factors with
// their zero rules and one-time warnings, and their application to the
// observed and simulated values, missing values staying missing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "tests/ModelExceptionText.h"
#include "driver/RunOptions.h"
#include "modes/BinDataCollector.h"
#include "modes/PredCheckStats.h"
#include "mutil/MissingValue.h"

namespace {

using V = std::vector<double>;
using I = std::vector<int>;
const double M = MISSING_VALUE;

class Corrections : public ::testing::Test {
 protected:
  void SetUp() override {
    for (V* v : {&PREDs, &daBinPopPredMedian, &daPredCheckObsCorrection,
                 &daPredCheckObsVCorrection, &daPredCheckPredObsAllReps})
      v->clear();
    bWarnedZeroPred = false;
    bWarnedZeroSd = false;
  }
  void TearDown() override {
    ResetRunOptions();
    SetUp();
  }

  // The observed values and the replicates (one list per replicate).
  void Data(const V& dv, const std::vector<V>& reps) {
    c.dvValues = dv;
    daPredCheckPredObsAllReps.clear();
    for (const V& r : reps)
      daPredCheckPredObsAllReps.insert(daPredCheckPredObsAllReps.end(),
                                       r.begin(), r.end());
  }

  // Bin medians and prediction-correction factors; what went to stderr.
  std::string Factors(const I& bins, int nBins) {
    testing::internal::CaptureStderr();
    GetBinPopPredMedians(bins, nBins);
    GetPredCorrectionFactors(bins);
    return testing::internal::GetCapturedStderr();
  }

  CGetBinDataCollector c;
};

TEST_F(Corrections, ProportionalAndAdditive) {
  iPCpc = 1;
  PREDs = {5, 10, 15, 4};
  const I bins = {0, 0, 0, 1};
  EXPECT_EQ(Factors(bins, 2), "");
  EXPECT_EQ(daBinPopPredMedian, (V{10, 4}));
  EXPECT_EQ(daPredCheckObsCorrection, (V{2, 1, 10.0 / 15, 1}));
  Data({3, 4, 6, 8}, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  RunModelPredCkOneVarOneStratumApplyPCCorrection(c);
  EXPECT_EQ(c.dvValues, (V{6, 4, 6 * (10.0 / 15), 8}));
  EXPECT_EQ(daPredCheckPredObsAllReps,
            (V{2, 2, 3 * (10.0 / 15), 4, 10, 6, 7 * (10.0 / 15), 8}));

  bPCpcAdd = 1;
  daBinPopPredMedian.clear();
  EXPECT_EQ(Factors(bins, 2), "");
  EXPECT_EQ(daPredCheckObsCorrection, (V{5, 0, -5, 0}));
  Data({3, 4, 6, 8}, {{1, 2, 3, 4}});
  RunModelPredCkOneVarOneStratumApplyPCCorrection(c);
  EXPECT_EQ(c.dvValues, (V{8, 4, 1, 8}));
  EXPECT_EQ(daPredCheckPredObsAllReps, (V{6, 2, -2, 4}));
}

TEST_F(Corrections, ZeroPredictionAndBinsWithoutMedian) {
  iPCpc = 1;
  // Bin 0 has median 0, bin 1 median 3; observation 4 has no bin.
  PREDs = {0, 0, 0, 3, 6, 2};
  const I bins = {0, 0, 1, 1, 1, 2};
  const std::string warning =
      "Warning: for some observations PRED=0, proportional pred correction "
      "won't be done for those.\n";
  EXPECT_EQ(Factors(bins, 2), warning);
  EXPECT_EQ(daPredCheckObsCorrection, (V{1, 1, M, 1, 0.5, M}));
  Data({1, 2, 3, 4, 5, 6}, {{1, 2, 3, 4, 5, 6}});
  RunModelPredCkOneVarOneStratumApplyPCCorrection(c);
  EXPECT_EQ(c.dvValues, (V{1, 2, M, 4, 2.5, M}));
  EXPECT_EQ(daPredCheckPredObsAllReps, (V{1, 2, M, 4, 2.5, M}));
  // The warning comes once per process.
  daBinPopPredMedian.clear();
  EXPECT_EQ(Factors(bins, 2), "");
  EXPECT_EQ(daPredCheckObsCorrection[2], M);
}

TEST_F(Corrections, MissingValuesStayMissing) {
  for (int additive : {0, 1}) {
    bPCpcAdd = additive;
    iPCpc = 2;
    daPredCheckObsCorrection = {2, 3};
    Data({M, 1}, {{1, M}, {M, 2}, {3, 4}});
    RunModelPredCkOneVarOneStratumApplyPCCorrection(c);
    // Factors 2 and 3 added to, or multiplying, the present values.
    const V pc = additive ? V{M, 4, 3, M, M, 5, 5, 7} : V{M, 3, 2, M, M, 6, 6, 12};
    EXPECT_EQ(c.dvValues, (V{pc[0], pc[1]}));
    EXPECT_EQ(daPredCheckPredObsAllReps, (V(pc.begin() + 2, pc.end())))
        << "additive " << additive;
    daBinPopPredMedian = {1};
    daPredCheckObsVCorrection = {2, 0.5};
    RunModelPredCkOneVarOneStratumApplyVPCCorrection(c, {0, 0});
    auto vc = [](double v, double a) { return v == M ? M : (v - 1) * a + 1; };
    EXPECT_EQ(c.dvValues, (V{M, vc(pc[1], 0.5)}));
    EXPECT_EQ(daPredCheckPredObsAllReps,
              (V{vc(pc[2], 2), M, M, vc(pc[5], 0.5), vc(pc[6], 2),
                 vc(pc[7], 0.5)}));
  }
}

TEST_F(Corrections, VarianceFactors) {
  iPCpc = 2;
  // Two observations in one bin; PRED factors 1 and 2.
  daPredCheckObsCorrection = {1, 2};
  const I bins = {0, 0};
  // One replicate: nothing.
  Data({0, 0}, {{1, 0}});
  RunModelPredCkOneVarOneStratumGetVarianceCorrection(bins, 1);
  EXPECT_TRUE(daPredCheckObsVCorrection.empty());
  // Two replicates: corrected values 1, 3 (SD sqrt(2)) and 0, 4 (SD
  // 2 sqrt(2)); their median 1.5 sqrt(2) gives factors 1.5 and 0.75.
  Data({0, 0}, {{1, 0}, {3, 2}});
  RunModelPredCkOneVarOneStratumGetVarianceCorrection(bins, 1);
  ASSERT_EQ(daPredCheckObsVCorrection.size(), 2u);
  EXPECT_NEAR(daPredCheckObsVCorrection[0], 1.5, 1e-15);
  EXPECT_NEAR(daPredCheckObsVCorrection[1], 0.75, 1e-15);

  // Additive: the factors are added; a missing simulated value is left out
  // of the standard deviation.
  bPCpcAdd = 1;
  daPredCheckObsCorrection = {10, -1};
  Data({0, 0}, {{1, 0}, {3, M}, {M, 4}, {M, M}});
  RunModelPredCkOneVarOneStratumGetVarianceCorrection(bins, 1);
  // SDs sqrt(2) and 2 sqrt(2), as before.
  EXPECT_NEAR(daPredCheckObsVCorrection[0], 1.5, 1e-15);
  EXPECT_NEAR(daPredCheckObsVCorrection[1], 0.75, 1e-15);
}

TEST_F(Corrections, ZeroStandardDeviations) {
  iPCpc = 2;
  const std::string warning =
      "Warning: for some observations standard deviation of prediction "
      "corrected values is 0, prediction variance correction won't be done "
      "for those.\n";
  // Bin 0: constant values and a missing factor (SD 0): median 0, factor 1.
  // Bin 1: one constant observation among varying ones: missing factor.
  daPredCheckObsCorrection = {1, M, 1, 1, 1};
  const I bins = {0, 0, 1, 1, 1};
  Data(V(5, 0), {{2, 7, 5, 1, 0}, {2, 9, 5, 3, 4}});
  testing::internal::CaptureStderr();
  RunModelPredCkOneVarOneStratumGetVarianceCorrection(bins, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), warning);
  const double s3 = std::sqrt(2.0), s4 = std::sqrt(8.0);
  const double median1 = s3;  // of 0, sqrt(2), sqrt(8)
  EXPECT_EQ(daPredCheckObsVCorrection, (V{1, 1, M, median1 / s3, median1 / s4}));
  // Once per process.
  testing::internal::CaptureStderr();
  RunModelPredCkOneVarOneStratumGetVarianceCorrection(bins, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Application: (value - b) * a + b with the bin's median PRED b; a missing
  // factor makes every value of the observation missing.
  daBinPopPredMedian = {1, 10};
  Data({3, 4, 5, 6, 12}, {{2, 7, 5, 1, 0}, {2, 9, 5, 3, 4}});
  RunModelPredCkOneVarOneStratumApplyVPCCorrection(c, bins);
  EXPECT_EQ(c.dvValues[0], 3);
  EXPECT_EQ(c.dvValues[2], M);
  EXPECT_EQ(daPredCheckPredObsAllReps[2], M);
  EXPECT_EQ(daPredCheckPredObsAllReps[7], M);
  EXPECT_EQ(c.dvValues[4], (12 - 10) * (median1 / s4) + 10);
  EXPECT_EQ(daPredCheckPredObsAllReps[9], (4 - 10) * (median1 / s4) + 10);
}

TEST_F(Corrections, ListsOfOtherObservationsAreRefused) {
  iPCpc = 2;
  PREDs = {1, 2, 3};
  EXPECT_EQ(ExceptionText([] { GetBinPopPredMedians({0, 0}, 1); }),
            "Predictive check: 3 population predictions for 2 observations; "
            "the runs of the stratum saw different observations");
  daPredCheckObsCorrection = {1, 1};
  Data({1, 2}, {{1, 2, 3}});
  EXPECT_EQ(ExceptionText([this] {
              RunModelPredCkOneVarOneStratumApplyPCCorrection(c);
            }),
            "Predictive check: 3 simulated values do not make whole "
            "replicates of 2 observations; the runs of the stratum saw "
            "different observations");
  // Without prediction correction nothing is formed or applied.
  iPCpc = 0;
  GetBinPopPredMedians({0, 0}, 1);
  RunModelPredCkOneVarOneStratumApplyPCCorrection(c);
  EXPECT_TRUE(daBinPopPredMedian.empty());
  EXPECT_EQ(c.dvValues, (V{1, 2}));
}

}  // namespace
