// One observable in one stratum with the model of this build: the
// replicates' random effects L z from their part of the stream, the
// simulated values of every replicate in order, the per-observation rows
// numbered by replicate, the subjects outside the stratum left out; and the
// refusal of random effects above the subject level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "ModelAPI.h"
#include "driver/Random.h"
#include "driver/RunOptions.h"
#include "modes/PredCheckRun.h"
#include "modes/PredCheckStats.h"
#include "modes/Predout.h"
#include "modes/TarvexModelPredCk.h"
#include "tests/ModelExceptionText.h"
#include "tests/predcheck/PredCheckTestSupport.h"

namespace {

using predcheck_test::BinningRun;
using predcheck_test::TestSubject;

class StratumRun : public BinningRun {
 protected:
  void SetUp() override {
    BinningRun::SetUp();
    if (IsSkipped()) return;
    for (std::FILE*& f : files) f = std::tmpfile();
    observable.files = {files[0], files[1], files[2], files[3]};
    observable.input.PI = {50};
    // A lower factor with entries below the diagonal.
    L.assign(16, 0.0);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j <= i; ++j) L[i + 4 * j] = i == j ? 0.3 : 0.05 * (i + j);
    observable.L = L.data();
    predout.InitPredCk(nullptr);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      for (std::FILE* f : files) std::fclose(f);
      daPredCheckPredObsAllReps.clear();
      predout.InitPredCk(nullptr);
      predout.DumpPredCk({}, {}, {});
    }
    BinningRun::TearDown();
  }

  // Two subjects, the second heavier (WT 90), with 3 and 2 observations;
  // the random effects go to the parameter vector.
  void UseTwoSubjects() {
    TestSubject a, b;
    a.times = {1, 2, 4};
    b.times = {1, 3};
    b.wt = 90;
    Use({a, b});
    observable.etaTable = params.data() + GetNFixef() + GetNError();
  }

  std::FILE* files[4] = {};
  std::vector<double> L;
  PredCkObservable observable;
};

TEST_F(StratumRun, ThreeReplicatesWithoutCorrections) {
  UseTwoSubjects();
  nReplicates = 3;
  const int seed = 5, U = 8;  // 2 subjects, 4 random effects each
  SetRandomSeed(seed);
  std::vector<double> u;
  for (int i = 0; i < 3 * U; ++i) u.push_back(GetUniform());
  SetRandomSeed(seed);
  const PredCkStreams streams(SaveRandomState(), 3, 8);
  RunModelPredCkOneVarOneStratum(observable, collector, streams);

  ASSERT_EQ(collector.Size(), 5u);
  ASSERT_EQ(daPredCheckPredObsAllReps.size(), 15u);
  const std::vector<PredoutRow>& rows = predout.Rows();
  ASSERT_EQ(rows.size(), 15u);
  for (size_t j = 0; j < rows.size(); ++j) {
    EXPECT_EQ(rows[j].replicate, static_cast<int>(j / 5)) << j;
    EXPECT_EQ(rows[j].dv, daPredCheckPredObsAllReps[j]) << j;
    EXPECT_EQ(rows[j].ivar, collector.xValues[j % 5]) << j;
  }
  // The table holds the last replicate's draws: L z, z the normals of its
  // block of uniforms, sine deviate first.
  for (int i = 0; i < 2; ++i)
    for (int row = 0; row < 4; ++row) {
      double want = 0;
      for (int k = 0; k <= row; ++k) {
        const size_t pair = 2 * U + 4 * i + 2 * (k / 2);
        const double r = std::sqrt(-2 * std::log(u[pair + 1]));
        const double angle = 6.283185307179586 * u[pair];
        want += L[row + 4 * k] * r * (k % 2 == 0 ? std::sin(angle) : std::cos(angle));
      }
      EXPECT_NEAR(observable.etaTable[4 * i + row], want, 1e-15) << i << " " << row;
    }
  // Different replicates, different values.
  EXPECT_NE(daPredCheckPredObsAllReps[0], daPredCheckPredObsAllReps[5]);
}

TEST_F(StratumRun, SubjectsOutsideTheStratumAreLeftOut) {
  UseTwoSubjects();
  collector.strata[0] = {"WT", 90};
  nReplicates = 2;
  SetRandomSeed(1);
  RunModelPredCkOneVarOneStratum(observable, collector,
                                 PredCkStreams(SaveRandomState(), 2, 8));
  EXPECT_EQ(collector.Size(), 2u);
  EXPECT_EQ(daPredCheckPredObsAllReps.size(), 4u);
  EXPECT_EQ(predout.Rows().size(), 4u);
}

TEST(PredCheckRefusal, RandomEffectsAboveTheSubjectLevel) {
  nEta3 = 1;
  TarvexModelPredCk check(&tarvex);
  EXPECT_EQ(ExceptionText([&] { check.RunModelPredCk(); }),
            "The predictive check draws random effects only for the subjects; "
            "the model has random effects above the subject level (nesting "
            "levels 1 to 4), which it cannot draw");
  nEta3 = 0;
}

}  // namespace
