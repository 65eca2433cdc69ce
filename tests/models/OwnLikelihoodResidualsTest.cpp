// WRES, CWRES, IWRES and Weight of a reference model without an error term
// (its own likelihood of counts, categories or events: grouseticks, cbpp,
// ordinal, ttefrail): the Pearson-type residuals of the variance the model records,
// against its reference.R, in this process at the reference fit and from
// the report of an evaluation-only run at the model's initial estimates.
// Models with a Gaussian error term have residual tests of their own.
#include "tests/models/FinalResidualsRun.h"

using namespace refmodel;

namespace {

// Prepared as the engine start-up leaves any model: sigma from the last
// theta, here an ordinary fixed effect.
class OwnLikelihoodResiduals : public GaussianEngineAtReference {
 protected:
  void SetUp() override {
    if (GetNError() != 0) GTEST_SKIP() << "the model has an error term";
    GaussianEngineAtReference::SetUp();
  }
};

TEST_F(OwnLikelihoodResiduals, PearsonResidualsAtTheFit) { ExpectPearsonResidualsAtReference(ref); }

TEST(OwnLikelihoodResidualsRun, EvaluationRunAtTheInitialEstimates) {
  if (GetNError() != 0) GTEST_SKIP() << "the model has an error term";
  ExpectPearsonResidualsOfEvaluationRun();
}

}  // namespace
