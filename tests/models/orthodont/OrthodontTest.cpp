// The reference model orthodont on nlme's Orthodont data: the subjects'
// log-likelihoods through the bridge against the nlme reference, the
// likelihood gradient by the random effects, and each subject's C matrix of
// the mu-referenced parametrisation read through the bridge.
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

class Orthodont : public ::testing::Test {
 protected:
  void SetUp() override { LoadedData::Get(); }
  static std::string Id(double value) { return std::to_string(static_cast<int>(value)); }
  Reference ref;
};

TEST_F(Orthodont, DataSetReadsAsTwentySevenSubjectsWith108Observations) {
  ASSERT_EQ(nSubjectRecords, 27);
  EXPECT_EQ(TotalObservations(), 108);
  for (double id : ref["subjects"]) EXPECT_GE(LoadedData::Get().SubjectIndex(Id(id)), 0) << id;
}

// At nlme's estimates and conditional modes, against the sums of normal log
// densities in reference.txt: the covariate shifts the boys' intercept.
TEST_F(Orthodont, SubjectLogLikelihoodsEqualTheReference) {
  for (double idValue : ref["subjects"]) {
    const std::string id = Id(idValue);
    const double expected = ref.One("subject_ll_" + id);
    const double ll =
        SubjectLL(LoadedData::Get().SubjectIndex(id), ref["theta"], ref["eta_" + id]);
    EXPECT_NEAR(ll, expected, 1e-9 * std::fabs(expected)) << "subject " << id;
  }
}

TEST_F(Orthodont, LikelihoodGradientByTheRandomEffectsMatchesDifferences) {
  for (const char* id : {"101", "116", "211"}) {
    SCOPED_TRACE(id);
    ExpectEtaGradientMatchesDifferences(LoadedData::Get().SubjectIndex(id), ref["theta"],
                                        ref[std::string("eta_") + id], 1e-3, 1e-7);
  }
}

// Rows nb0, nb1 and columns tvb0, dB0dMale, tvb1: the boy's intercept row
// carries his MALE = 1, whatever subject the model ran before.
TEST_F(Orthodont, CMatrixOfEachSubjectCarriesItsCovariate) {
  int nBase = 0, nExtra = 0, nCol = 0;
  getsaemcmatrixsize_(&nBase, &nExtra, &nCol);
  ASSERT_EQ(nBase, 2);
  ASSERT_EQ(nExtra, 0);
  ASSERT_EQ(nCol, 3);
  for (const char* id : {"101", "201", "116", "211"}) {
    int index = LoadedData::Get().SubjectIndex(id);
    std::vector<double> c(6, -7.0);
    getsaemcmatrix_(&index, c.data());
    const double male = ref.One(std::string("male_") + id);
    const std::vector<double> expected = {1, 0, male, 0, 0, 1};
    EXPECT_EQ(c, expected) << id;
  }
}

}  // namespace
