// The curvature factor of a subject's sampling envelope: the lower Cholesky
// factor of the inverse of the Hessian whose packed factor cholsub holds,
// against R (fixtures/reference.R); a subject without observations and a
// factorisation that fails leave the stored factor alone; the column of a
// process that does not own the subject is cleared to exact zeros before the
// all-process sum, whatever it held.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/sampling/MStepRoutines.h"
#include "tests/sampling/SamplingTestSupport.h"

namespace {

GlobalVariables& g = global_variables;

class SubjectCurvature : public samplingtest::SmallRun {
 protected:
  // Packs the factor of subject s; the stored posterior factor starts at -5.
  void Store(int s, const std::vector<double>& packed) {
    for (std::size_t k = 0; k < packed.size(); ++k) g.cholsub(k + 1, s) = packed[k];
    ZudodLocalVariables& z = zudodlocalvariables;
    for (long long k = 1; k <= z.choleskyfactor.size(); ++k) z.choleskyfactor(k) = -5.0;
  }
  std::vector<double> StoredLower(int s) const {
    std::vector<double> v;
    for (int j = 1; j <= g.leneta; ++j)
      for (int i = j; i <= g.leneta; ++i) v.push_back(zudodlocalvariables.choleskyfactor(i, j, s));
    return v;
  }
};

TEST_F(SubjectCurvature, FactorOfTheInverseHessianEqualsR) {
  using samplingtest::Fixture;
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    Make(n, 2, {3, 2});
    const std::string key = "qncurv_n" + std::to_string(n);
    Store(2, Fixture(key + "_packed"));
    int s = 2, info = -1;
    qncurv(&s, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(g.izub, 2);
    EXPECT_EQ(g.nobs, 2);
    const std::vector<double> got = StoredLower(2), want = Fixture(key + "_factor");
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-14) << k;
    // Above the diagonal nothing is written; with one process the column
    // keeps its values.
    EXPECT_EQ(zudodlocalvariables.choleskyfactor(1, 2, 2), -5.0);
    EXPECT_EQ(g.cholsub(1, 2), Fixture(key + "_packed")[0]);
    TearDown();
    SetUp();
  }
}

TEST_F(SubjectCurvature, OneRandomEffectGivesTheReciprocalOfTheFactor) {
  Make(1, 2, {4});
  for (double l : {2.5, -0.4}) {
    Store(1, {l});
    int s = 1, info = -1;
    qncurv(&s, &info);
    EXPECT_EQ(info, 0);
    EXPECT_NEAR(zudodlocalvariables.choleskyfactor(1, 1, 1), 1 / std::fabs(l), 1e-15) << l;
  }
}

TEST_F(SubjectCurvature, NoObservationsOrAFailedFactorisationLeaveTheFactorAlone) {
  Make(2, 2, {0, 3, 3});
  Store(1, {2, 0.5, 1.5});
  g.omegasubnew(1, 1) = 42;
  int s = 1, info = -1;
  qncurv(&s, &info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(g.nobs, 0);
  EXPECT_EQ(StoredLower(1), std::vector<double>(3, -5.0));
  EXPECT_EQ(g.omegasubnew(1, 1), 42);
  EXPECT_EQ(g.cholsub(2, 1), 0.5);
  // A zero on the factor's diagonal: the Hessian is singular and cannot be
  // inverted; the caller learns it and the stored factor is not half-done.
  Store(2, {2, 0.5, 0});
  s = 2;
  qncurv(&s, &info);
  EXPECT_NE(info, 0);
  EXPECT_EQ(StoredLower(2), std::vector<double>(3, -5.0));
  // An indefinite inverse cannot occur from a real factor, but a NaN can.
  Store(3, {NAN, 0.5, 1});
  s = 3;
  qncurv(&s, &info);
  EXPECT_NE(info, 0);
  EXPECT_EQ(StoredLower(3), std::vector<double>(3, -5.0));
}

// Subject 1 belongs to process 1 of two; this process (0) holds a stale
// column with a NaN and an Inf. Its contribution to the sum must be exact
// zeros (without MPI running the sum is this process's own column).
TEST_F(SubjectCurvature, AnotherProcesssSubjectContributesExactZeros) {
  Make(2, 2, {3, 3});
  Store(1, {NAN, INFINITY, -2});
  Store(2, {2, 0.5, 1.5});
  g.numprocs = 2;
  int s = 1, info = 0;
  qncurv(&s, &info);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(g.cholsub(k, 1), 0.0) << k;
    EXPECT_FALSE(std::signbit(g.cholsub(k, 1))) << k;
  }
  EXPECT_NE(info, 0);  // the zero factor is singular: nothing is stored
  s = 2;
  qncurv(&s, &info);  // process 0 owns subject 2
  EXPECT_EQ(info, 0);
  EXPECT_EQ(g.cholsub(2, 2), 0.5);
}

}  // namespace
