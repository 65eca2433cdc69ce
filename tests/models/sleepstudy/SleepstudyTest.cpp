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

// The full omega block packs as its lower triangle after the thetas, the
// residual standard deviation in the last theta slot; both triangles come
// back, and each covariance has one packed position whichever way it is asked.
TEST(SleepstudyPacking, FullOmegaBlockRoundTripsThroughThePackedVector) {
  int n = 0;
  GetNPack(&n);
  ASSERT_EQ(n, 6);
  double theta[3] = {250, 10, 99}, sigma[1] = {25};
  double omega[4] = {565, 11, 11, 32}, pack[6] = {0};
  int ld = 2;
  PackParameters1(theta, omega, sigma, pack, &ld, &n);
  EXPECT_EQ(n, 6);
  const double expected[6] = {250, 10, 25, 565, 11, 32};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(pack[k], expected[k]) << k;
  double theta2[3] = {0}, sigma2[1] = {0}, omega2[4] = {0};
  UnpackParameters1(theta2, omega2, sigma2, pack, &ld, &n);
  EXPECT_EQ(sigma2[0], 25);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(omega2[k], omega[k]) << k;
  struct Case {
    int i, j, index;
  };
  const Case cases[] = {{0, 0, 3}, {1, 0, 4}, {0, 1, 4}, {1, 1, 5}, {2, 0, -1}, {-1, 1, -1}};
  for (const Case& c : cases) {
    int i = c.i, j = c.j, index = 99;
    GetPackedIndexRanCov(&i, &j, &index);
    EXPECT_EQ(index, c.index) << c.i << "," << c.j;
  }
}

TEST(SleepstudyExecutable, SamplerRunsToItsEnd) {
  std::string err;
  EXPECT_EQ(SamplerLastPassLines("", &err), 36) << err;
}

}  // namespace
