// The steps of the iterated two-stage and Laplacian engines that need no
// population objective, on theoph at the reference fit: the objective over
// held random effects against the reference's normal log densities, the
// closed-form omega update against hand-computed moments, and the Laplacian
// engine's end-of-pass decision.
#include <cmath>
#include <string>
#include <vector>

#include "engine/GradientSteps.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineLaglRun.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

namespace {

GlobalVariables& g = global_variables;

class TwoStageStepsTheoph : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SizeEngine(); }
  void SetUp() override {
    PrepareEngine(ref, 5, 0, 1);
    g.sigmasq = g.theta(4) * g.theta(4);
    g.sigmalchol = std::fabs(g.theta(4));
    g.iusemhsample = 0;
    for (double id : ref["subjects"]) {
      const std::vector<double>& eta = ref["eta_" + std::to_string(static_cast<int>(id))];
      const int s = EngineSubject(id);
      g.etatable(1, s) = eta[0];
      g.etatable(2, s) = eta[1];
    }
  }
  double SumSubjectLL() const {
    double sum = 0;
    for (double id : ref["subjects"]) sum += ref.One("subject_ll_" + std::to_string(static_cast<int>(id)));
    return sum;
  }
  Reference ref;
};

// At the eta table the objective is minus the sum of the subjects'
// log-likelihoods given their random effects; the naive pooled engine
// replaces the random effects' density by the constant -(NE/2) ln 2 pi.
TEST_F(TwoStageStepsTheoph, ObjectiveOverHeldEtasIsMinusTheConditionalLogLikelihood) {
  std::vector<double> x(ref["theta"]);
  double f = 0;
  testing::internal::CaptureStdout();
  fcnthetampi(&g.ntheta, x.data(), &f);
  EXPECT_NEAR(f, -SumSubjectLL(), 1e-8 * std::fabs(f));
  EXPECT_EQ(g.sigmasq, x[3] * x[3]);

  // Naive pooled: f6 - f5 = sum over subjects of (c0 - ln N(eta; 0, omega)).
  double shift = 0;
  const double w1 = g.omega(1, 1), w2 = g.omega(2, 2);
  for (int s = 1; s <= g.nsub; ++s) {
    const double e1 = g.etatable(1, s), e2 = g.etatable(2, s);
    const double lnorm = -0.5 * (2 * LN_2PI + std::log(w1 * w2) + e1 * e1 / w1 + e2 * e2 / w2);
    shift += -LN_2PI - lnorm;
  }
  g.idengine = 6;
  double f6 = 0;
  fcnthetampi(&g.ntheta, x.data(), &f6);
  testing::internal::GetCapturedStdout();
  g.idengine = 5;
  EXPECT_NEAR(f6 - f, shift, 1e-8 * std::fabs(f));
}

// With the sampler's random effects in use the eta table is not read.
TEST_F(TwoStageStepsTheoph, SamplerEtasReplaceTheTable) {
  std::vector<double> x(ref["theta"]);
  double fzero = 0, fsampled = 0;
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.0;
  testing::internal::CaptureStdout();
  fcnthetampi(&g.ntheta, x.data(), &fzero);
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 5.0;
  g.iusemhsample = 1;
  g.eta(1) = g.eta(2) = 0.0;
  fcnthetampi(&g.ntheta, x.data(), &fsampled);
  testing::internal::GetCapturedStdout();
  g.iusemhsample = 0;
  EXPECT_DOUBLE_EQ(fsampled, fzero);
}

// omega = (1/N)(sum of eta eta' + r sum of inverse Hessians), then restricted
// to theoph's diagonal omega on the covariance: the variances are the mean
// squares themselves, not the squared diagonal of the full matrix's factor
// (which would shrink the second variance by the etas' correlation).
TEST_F(TwoStageStepsTheoph, OmegaUpdateKeepsTheMeanSquaresOnADiagonalModel) {
  const int n = g.nsub;
  double s11 = 0, s22 = 0, s12 = 0;
  for (int s = 1; s <= n; ++s) {
    g.etatable(1, s) = 0.1 * (s - 6.5);
    g.etatable(2, s) = 0.08 * (s - 6.5) + (s % 2 == 0 ? 0.05 : -0.05);
  }
  for (int s = 1; s <= n; ++s) {
    s11 += g.etatable(1, s) * g.etatable(1, s);
    s22 += g.etatable(2, s) * g.etatable(2, s);
    s12 += g.etatable(1, s) * g.etatable(2, s);
  }
  ASSERT_GT(std::fabs(s12) / std::sqrt(s11 * s22), 0.5);  // the etas correlate
  const double h[2][2] = {{0.3, 0.1}, {0.1, 0.02}};
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) g.etainvhessacc(i, j) = h[i - 1][j - 1];
  struct Case {
    int r;
    double v11, v22;
  };
  const Case cases[] = {{0, s11 / n, s22 / n}, {1, (s11 + 0.3) / n, (s22 + 0.02) / n},
                        {2, (s11 + 0.6) / n, (s22 + 0.04) / n}};
  for (const Case& c : cases) {
    int ld = g.leneta, r = c.r;
    updateomega(g.etatable.data(), &ld, &r);
    EXPECT_NEAR(g.omega(1, 1), c.v11, 1e-14) << c.r;
    EXPECT_NEAR(g.omega(2, 2), c.v22, 1e-14) << c.r;
    EXPECT_EQ(g.omega(2, 1), 0.0) << c.r;
    EXPECT_EQ(g.omega(1, 2), 0.0) << c.r;
    EXPECT_NEAR(g.omegalchol(2, 2), std::sqrt(c.v22), 1e-14) << c.r;
    EXPECT_EQ(g.omegalchol(2, 1), 0.0) << c.r;
  }
}

// The Laplacian engine's decision after a pass (the cases without the eta
// reset, which needs the population objective).
TEST_F(TwoStageStepsTheoph, EndOfPassDecision) {
  struct Case {
    int itrmcd;
    double delta;
    int itotaliter;
    int stop, exitcode;
    bool newprev;
    const char* says;
    // The last minimiser call ended on a central difference within the
    // objective's noise (gradientsteps::LastEndWithinNoise).
    bool within = false;
  };
  const Case cases[] = {
      {4, -1.0, 5, 1, 4, false, "Maximum iteration limit reached."},
      {1, -1.0, 5, 1, 1, false, "Probable optimum."},
      {2, -0.5, 5, 0, -1, true, "Return to umdriver for another pass."},
      {7, -0.5, 5, 0, -1, true, "Return to umdriver for another pass."},
      {2, 0.0, 5, 1, 2, false, "Exiting main loop with ITRMCD="},
      {3, 0.0, 5, 1, 3, false, "Exiting main loop with ITRMCD="},
      {2, 0.5, 5, 1, 2, false, "Exiting main loop with ITRMCD="},
      {7, 0.5, 0, 1, 7, false, "Linesearch failed using central difference gradient"},
      {3, 0.5, 0, 1, 3, false, "Exiting main loop with ITRMCD="},
      // A drop within the objective's noise (1e-7 of |-LL| at 7 digits:
      // 1e-6 here) after a pass that ended on its step test or without a
      // lower point is no progress; after another end it is.
      {2, -5e-7, 5, 1, 2, false, "Exiting main loop with ITRMCD="},
      {3, -5e-7, 5, 1, 3, false, "Exiting main loop with ITRMCD="},
      {3, -2e-6, 5, 0, -1, true, "Return to umdriver for another pass."},
      {7, -5e-7, 5, 0, -1, true, "Return to umdriver for another pass."},
      // A pass that ended where its central difference finds no step that
      // lowers -LL by more than the noise starts no further pass, whatever it
      // gained; an end on another code is not judged so.
      {2, -0.5, 5, 1, 2, false, "at the pass's end within the objective's noise", true},
      {3, -0.5, 5, 1, 3, false, "Exiting main loop with ITRMCD=", true},
      {7, -0.5, 5, 0, -1, true, "Return to umdriver for another pass.", true},
  };
  const int ndigit = g.ndigitlagl;
  g.ndigitlagl = 7;
  int h = g.hessiandimension;
  if (!laglenginevariables.xlagl.created()) initlaglvariables(&h);
  for (const Case& c : cases) {
    int n = g.npackglobal, itrmcd = c.itrmcd, stop = -5;
    double delta = c.delta, prev = 10.0, f = prev + c.delta;
    std::vector<double> savex(n + 1, 0.25);
    g.iexitcode = -1;
    g.itotaliter = c.itotaliter;
    gradientsteps::NoteEndWithinNoise(c.within);
    testing::internal::CaptureStdout();
    checkconvergence(&n, &itrmcd, &delta, savex.data(), &prev, &f, &stop);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stop, c.stop) << c.itrmcd << " " << c.delta;
    EXPECT_EQ(g.iexitcode, c.exitcode) << c.itrmcd << " " << c.delta;
    EXPECT_EQ(prev, c.newprev ? f : 10.0) << c.itrmcd << " " << c.delta;
    if (c.newprev) {
      EXPECT_EQ(laglenginevariables.xlagl(1), 0.25);
    }
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  freelaglvariables();
  g.itotaliter = 0;
  g.ndigitlagl = ndigit;
  gradientsteps::NoteEndWithinNoise(false);
}

}  // namespace
