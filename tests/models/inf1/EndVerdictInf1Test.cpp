// A user's model (one compartment, a zero-order infusion, an endogenous
// baseline, weight on clearance, combined error) by method 3 from both
// error terms started a hundred times too large: the direct minimisation
// ends 0.003 above the optimum that the fit from the model's own start
// reaches, where a central difference along CMult promises a fall of 0.015
// that no point along its Newton step gives (the objective's roughness,
// its random effects searched afresh at each point). A promise alone does
// not make an end not converged: the fit ended ReturnCode 9 there, "the
// estimates are not at an optimum", and a refit from its end called it
// converged. Only a lower point found counts.
#include <gtest/gtest.h>

#include <string>

#include "tests/models/ReportedFit.h"

namespace {

const std::string kModelDir = TARVEX_MODEL_DIR;

TEST(EndVerdictInf1, APromiseNoPointKeepsIsNoFalseAlarmAtTheOptimum) {
  const refmodel::ReportedFit own =
      refmodel::FitReported(TARVEX_MODEL_EXE, kModelDir, "3", "data.csv", {});
  ASSERT_EQ(own.run.status, 0) << own.run.err;
  ASSERT_GE(own.code, 1);
  ASSERT_LE(own.code, 3);
  const refmodel::ReportedFit far = refmodel::FitReported(
      TARVEX_MODEL_EXE, kModelDir, "3", "data.csv", {"START_SIGMA_FACTOR=100"}, "CMult,0,10,");
  ASSERT_EQ(far.run.status, 0) << far.run.err;
  EXPECT_GE(far.code, 1);
  EXPECT_LE(far.code, 3);
  EXPECT_NEAR(far.minusll, own.minusll, 0.05);
  EXPECT_EQ(far.run.err.find("did not converge"), std::string::npos) << far.run.err;
}

}  // namespace
