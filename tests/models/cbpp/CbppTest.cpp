// The reference model cbpp on lme4's cbpp data: the herds' binomial
// log-likelihoods through the bridge against the sums of log pmfs computed
// in R (binomial coefficient included), the likelihood gradient by the
// random effect, and the model's executable through the built-in sampler.
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

class Cbpp : public ::testing::Test {
 protected:
  void SetUp() override { LoadedData::Get(); }
  static std::string Id(double value) { return std::to_string(static_cast<int>(value)); }
  Reference ref;
};

TEST_F(Cbpp, DataSetReadsAsFifteenHerdsWith56Observations) {
  ASSERT_EQ(nSubjectRecords, 15);
  EXPECT_EQ(TotalObservations(), 56);
  EXPECT_EQ(AllowGaussianFit(), 0);
  for (double id : ref["subjects"]) EXPECT_GE(LoadedData::Get().SubjectIndex(Id(id)), 0) << id;
}

// At the estimates and conditional modes of both glmer fits. The period and
// size of each row are the ones in force at its observation.
TEST_F(Cbpp, HerdLogLikelihoodsEqualTheLogPmfSums) {
  for (const char* prefix : {"", "agq9fit_"}) {
    const std::string p = prefix;
    for (double idValue : ref["subjects"]) {
      const std::string id = Id(idValue);
      const double expected = ref.One(p + "subject_ll_" + id);
      const double ll =
          SubjectLL(LoadedData::Get().SubjectIndex(id), ref[p + "theta"], ref[p + "eta_" + id]);
      EXPECT_NEAR(ll, expected, 1e-12 * std::fabs(expected)) << p << "herd " << id;
    }
  }
}

// Far out in the logit both tails stay finite and exact: a herd at random
// effect +-40 has p or 1 - p below 1e-17.
TEST_F(Cbpp, ExtremeRandomEffectsGiveFiniteLogLikelihoods) {
  for (double eta : {-40.0, 40.0}) {
    const double ll = SubjectLL(LoadedData::Get().SubjectIndex("1"), ref["theta"], {eta});
    EXPECT_TRUE(std::isfinite(ll)) << eta;
    EXPECT_LT(ll, -100) << eta;
  }
}

TEST_F(Cbpp, LikelihoodGradientByTheRandomEffectMatchesDifferences) {
  for (const char* id : {"1", "8", "15"}) {
    SCOPED_TRACE(id);
    ExpectEtaGradientMatchesDifferences(LoadedData::Get().SubjectIndex(id), ref["theta"],
                                        ref[std::string("eta_") + id], 1e-5, 1e-8);
  }
}

TEST(CbppExecutable, SamplerRunsToItsEnd) {
  std::string err;
  EXPECT_EQ(SamplerLastPassLines("", &err), 15) << err;
}

}  // namespace
