// Whole subjects integrated with the LSODE levels (1: difference Jacobian,
// 2: the model's Jacobian) against the independent reference of the
// likelihood tests (deSolve predictions and the Gaussian log-density), and
// against the Dormand-Prince level at the run's default tolerances.
#include <cmath>
#include <map>

#include "driver/RunOptions.h"
#include "tests/interp/InterpTestSupport.h"
#include "tests/interp/ReferenceSubjects.h"

using namespace interp_test;
using namespace reference_subjects;

namespace {

class LsodeLevels : public ::testing::Test {
 protected:
  ModelHarness harness;
  std::map<int, std::vector<RefObs>> ref = ReadReferenceSubjects();
  int savedLevel = iODELevel;
  double savedRtol = dOdeRTol, savedAtol = dOdeATol;
  void SetUp() override {
    SKIP_WITHOUT_ODE_SOLVER();
    Params p;
    p.eta = {0.1, -0.2, 0.05, 0.15};  // slots Vmax, V, Km, Ka
    harness.Set(p);
    ASSERT_EQ(ref.size(), 2u);
  }
  void TearDown() override {
    iODELevel = savedLevel;
    dOdeRTol = savedRtol;
    dOdeATol = savedAtol;
  }
  // -LL of one reference subject at an ODE level.
  double MinusLL(int level, int subject) {
    iODELevel = level;
    StreamWriter w = OneSubject(
        [&](StreamWriter& st) { WriteReferenceSubject(st, subject, 70, ref[subject]); });
    LLResult r = RunLL(w);
    EXPECT_EQ(r.ok, 1) << GetErrorMsg();
    return -r.ll;
  }
  void MatchesReference(int level) {
    dOdeRTol = 1e-10;
    dOdeATol = 1e-10;
    for (const auto& [subject, obs] : ref) {
      double refLL = 0;
      for (const RefObs& o : obs) refLL += o.ll;
      EXPECT_NEAR(MinusLL(level, subject), -refLL, 1e-6 * std::fabs(refLL))
          << "level " << level << " subject " << subject;
      StreamWriter w = OneSubject(
          [&](StreamWriter& st) { WriteReferenceSubject(st, subject, 70, obs); });
      const size_t n = obs.size();
      std::vector<double> x(n), tld(n), yp(n), yo(n), vf(n);
      std::vector<int> wd(n), wr(n), wo(n);
      int nObs = 0, ok = 1, nPred = 0;
      const unsigned char* p = SubjectStart(w);
      PredOneSubject(&nObs, &p, Sid(0), &ok, &nPred, x.data(), tld.data(), wd.data(),
                     wr.data(), yp.data(), yo.data(), vf.data(), wo.data());
      ASSERT_EQ(nPred, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(yp[i], obs[i].pred, 1e-6 * obs[i].pred)
            << "level " << level << " subject " << subject << " t=" << obs[i].t;
    }
  }
};

// Separate tests so that each level fixes its own method flag when the
// tests run one per process.
TEST_F(LsodeLevels, DifferenceJacobianMatchesTheReference) { MatchesReference(1); }
TEST_F(LsodeLevels, ModelJacobianMatchesTheReference) { MatchesReference(2); }

TEST_F(LsodeLevels, DefaultTolerancesGiveTheDormandPrinceLikelihood) {
  dOdeRTol = 1e-6;
  dOdeATol = 1e-6;
  for (const auto& entry : ref) {
    const double dopri = MinusLL(7, entry.first);
    for (int level : {1, 2})
      EXPECT_NEAR(MinusLL(level, entry.first), dopri, 1e-5 * std::fabs(dopri))
          << "level " << level << " subject " << entry.first;
  }
}

}  // namespace
