// The reference model grouseticks on lme4's grouseticks data: the locations'
// Poisson log-likelihoods through the bridge against the sums of log pmfs
// computed in R (log(TICKS!) included), the likelihood gradient by the random
// effect, and the model's executable through the built-in sampler.
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

class Grouseticks : public ::testing::Test {
 protected:
  void SetUp() override { LoadedData::Get(); }
  static std::string Id(double value) { return std::to_string(static_cast<int>(value)); }
  Reference ref;
};

TEST_F(Grouseticks, DataSetReadsAs63LocationsWith403Observations) {
  ASSERT_EQ(nSubjectRecords, 63);
  EXPECT_EQ(TotalObservations(), 403);
  EXPECT_EQ(AllowGaussianFit(), 0);
  for (double id : ref["subjects"]) EXPECT_GE(LoadedData::Get().SubjectIndex(Id(id)), 0) << id;
}

// At the estimates and conditional modes of both glmer fits; the year in
// force at each observation is its own row's (it changes within locations).
TEST_F(Grouseticks, LocationLogLikelihoodsEqualTheLogPmfSums) {
  for (const char* prefix : {"", "agq9fit_"}) {
    const std::string p = prefix;
    for (double idValue : ref["subjects"]) {
      const std::string id = Id(idValue);
      const double expected = ref.One(p + "subject_ll_" + id);
      const double ll =
          SubjectLL(LoadedData::Get().SubjectIndex(id), ref[p + "theta"], ref[p + "eta_" + id]);
      EXPECT_NEAR(ll, expected, 1e-12 * std::fabs(expected)) << p << "location " << id;
    }
  }
}

TEST_F(Grouseticks, LikelihoodGradientByTheRandomEffectMatchesDifferences) {
  for (const char* id : {"1", "20", "63"}) {
    SCOPED_TRACE(id);
    ExpectEtaGradientMatchesDifferences(LoadedData::Get().SubjectIndex(id), ref["theta"],
                                        ref[std::string("eta_") + id], 1e-5, 1e-8);
  }
}

TEST(GrouseticksExecutable, SamplerRunsToItsEnd) {
  std::string err;
  EXPECT_EQ(SamplerLastPassLines("", &err), 63) << err;
}

}  // namespace
