// The reference model sleepstudy on lme4's sleepstudy data: the subjects'
// log-likelihoods through the bridge against the lme4 reference, the
// likelihood gradient by the random effects, and the model's executable
// through the built-in sampler.
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

class Sleepstudy : public ::testing::Test {
 protected:
  void SetUp() override { LoadedData::Get(); }
  static std::string Id(double value) { return std::to_string(static_cast<int>(value)); }
  Reference ref;
};

TEST_F(Sleepstudy, DataSetReadsAsEighteenSubjectsWith180Observations) {
  ASSERT_EQ(nSubjectRecords, 18);
  EXPECT_EQ(TotalObservations(), 180);
  for (double id : ref["subjects"]) EXPECT_GE(LoadedData::Get().SubjectIndex(Id(id)), 0) << id;
}

// At lme4's estimates and conditional modes, against the sums of normal log
// densities in reference.txt; the time-0 observations count too.
TEST_F(Sleepstudy, SubjectLogLikelihoodsEqualTheReference) {
  for (double idValue : ref["subjects"]) {
    const std::string id = Id(idValue);
    const double expected = ref.One("subject_ll_" + id);
    const double ll =
        SubjectLL(LoadedData::Get().SubjectIndex(id), ref["theta"], ref["eta_" + id]);
    EXPECT_NEAR(ll, expected, 1e-8 * std::fabs(expected)) << "subject " << id;
  }
}

// The log-likelihood is quadratic in the random effects: central
// differences are exact up to rounding.
TEST_F(Sleepstudy, LikelihoodGradientByTheRandomEffectsMatchesDifferences) {
  for (const char* id : {"308", "335", "372"}) {
    SCOPED_TRACE(id);
    ExpectEtaGradientMatchesDifferences(LoadedData::Get().SubjectIndex(id), ref["theta"],
                                        ref[std::string("eta_") + id], 1e-3, 1e-7);
  }
}

TEST(SleepstudyExecutable, SamplerRunsToItsEnd) {
  std::string err;
  EXPECT_EQ(SamplerLastPassLines("", &err), 36) << err;
}

}  // namespace
