// The population objectives of the first-order family at fixed parameters,
// against R: the first-order objective at the exact first-order maximum
// (fo_ lines of reference.txt), and on a model linear in its random effects
// the Lindstrom-Bates objective at the conditional modes, which is then the
// exact marginal likelihood; the damped Newton correction off the modes; the
// Laplacian objective's substitution of an unusable vector.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/ThetaStep.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

namespace {

GlobalVariables& g = global_variables;

// The packed vector of the current parameters.
std::vector<double> Packed() {
  int ld = g.leneta, n = 0;
  std::vector<double> x(g.hessiandimension + 1, 0.0);
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, x.data(), &ld, &n);
  g.npackglobal = n;
  x.resize(n);
  return x;
}

void CountActiveSubjects() {
  g.nsubactive = 0;
  for (int s = 1; s <= g.nsub; ++s) g.nsubactive += g.newsub(s + 1) > g.newsub(s);
}

class LinearisedObjective : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SizeEngine(); }
  void SetUp() override { runs = std::make_unique<TightModelRuns>(); }
  void TearDown() override {
    runs.reset();
    g.iflagrelin = 0;
  }
  // The reference fit's parameters with the engine, the eta tables zero.
  void Prepare(int engine, const std::vector<double>& theta, const std::vector<double>& omega) {
    PrepareEngine(ref, engine, 1, 1);
    for (int i = 1; i <= g.ntheta; ++i) g.theta(i) = theta[i - 1];
    const int ne = g.leneta;
    for (int j = 1; j <= ne; ++j)
      for (int i = 1; i <= ne; ++i)
        g.omega(i, j) = static_cast<int>(omega.size()) == ne * ne ? omega[(i - 1) + (j - 1) * ne]
                        : i == j                                  ? omega[i - 1]
                                                                  : 0.0;
    g.sigmalchol = g.theta(g.ntheta);
    g.sigmasq = g.sigmalchol * g.sigmalchol;
    updatedecomp();
    settheta_(g.theta.data());
    CountActiveSubjects();
  }
  bool LinearModel() {
    return ref.Has("subjects") &&
           ref.Has("subject_marginal_ll_" + std::to_string(static_cast<int>(ref["subjects"][0])));
  }
  Reference ref;
  std::unique_ptr<TightModelRuns> runs;
};

// First-order objective (relinearised at eta = 0, full Newton correction) at
// R's first-order maximum: the total and each subject's share.
TEST_F(LinearisedObjective, FirstOrderObjectiveEqualsTheExactFoLikelihood) {
  if (!ref.Has("fo_theta")) GTEST_SKIP() << "no first-order fit in reference.txt";
  Prepare(4, ref["fo_theta"], ref["fo_omega_diag"]);
  g.iflagrelin = 1;
  std::vector<double> x = Packed();
  int n = static_cast<int>(x.size());
  double f = NAN;
  fcnthetad2s2(&n, x.data(), &f);
  EXPECT_NEAR(2 * f, ref.One("fo_minus2ll"), 1e-3);
  for (double id : ref["subjects"]) {
    int s = EngineSubject(id);
    double one = NAN;
    fcnthetad2s2one(&s, &one);
    // Forward differences of step 1e-4 sd in the Jacobian against R's exact
    // derivatives: up to 1e-3 per subject, cancelling in the total.
    EXPECT_NEAR(one, -ref.One("fo_" + std::to_string(static_cast<int>(id))), 2e-3) << id;
  }
}

// Linear in the random effects, at the conditional modes: the objective is
// the exact marginal -LL, subject by subject and in total.
TEST_F(LinearisedObjective, LindstromBatesObjectiveAtTheModesIsExact) {
  if (!LinearModel()) GTEST_SKIP() << "not a model linear in its random effects";
  Prepare(3, ref["theta"], ref["omega"]);
  int mode = 1;
  double blups = NAN;
  estblups(&mode, &blups);
  std::vector<double> x = Packed();
  int n = static_cast<int>(x.size());
  double f = NAN;
  fcnthetad2s2(&n, x.data(), &f);
  EXPECT_NEAR(f, -ref.One("loglik"), 1e-6 * std::fabs(ref.One("loglik")));
  double sum = 0;
  for (double id : ref["subjects"]) {
    int s = EngineSubject(id);
    double one = NAN;
    fcnthetad2s2one(&s, &one);
    const double expected = -ref.One("subject_marginal_ll_" + std::to_string(static_cast<int>(id)));
    EXPECT_NEAR(one, expected, 1e-6 * std::fabs(expected)) << id;
    sum += one;
  }
  EXPECT_NEAR(sum, f, 1e-9 * std::fabs(f));
}

// Off the modes, the correction -q/2 of an exact quadratic is damped by
// 0.999: the objective exceeds the exact value by 0.001 of the rise of the
// subjects' eta objectives from their modes.
TEST_F(LinearisedObjective, NewtonCorrectionIsDampedOffTheModes) {
  if (!LinearModel()) GTEST_SKIP() << "not a model linear in its random effects";
  Prepare(3, ref["theta"], ref["omega"]);
  int mode = 1;
  double blups = NAN;
  estblups(&mode, &blups);
  double rise = 0;
  for (int s = 1; s <= g.nsub; ++s) {
    g.izub = s;
    int ne = g.leneta;
    std::vector<double> eta(ne), moved(ne);
    for (int k = 1; k <= ne; ++k) {
      eta[k - 1] = g.etatable(k, s);
      moved[k - 1] = eta[k - 1] + 0.5 * g.stddeveta(k) * (k % 2 ? 1 : -1);
    }
    double f0 = 0, f1 = 0;
    fcnxeta(&ne, eta.data(), &f0);
    fcnxeta(&ne, moved.data(), &f1);
    rise += f1 - f0;
    for (int k = 1; k <= ne; ++k) g.etatable(k, s) = moved[k - 1];
  }
  ASSERT_GT(rise, 1.0);
  std::vector<double> x = Packed();
  int n = static_cast<int>(x.size());
  double f = NAN;
  fcnthetad2s2(&n, x.data(), &f);
  EXPECT_NEAR(f - (-ref.One("loglik")), 0.001 * rise, 1e-6 * rise);
}

// A vector with a NaN, or with huge elements whose sum is in range, is
// replaced by the stored best vector: the caller's array of the bounded form
// is overwritten, the minimiser's array of the unbounded form is not.
TEST_F(LinearisedObjective, LaplacianObjectiveReplacesAnUnusableVector) {
  if (!LinearModel()) GTEST_SKIP() << "not a model linear in its random effects";
  Prepare(5, ref["theta"], ref["omega"]);
  std::vector<double> best = Packed();
  int n = static_cast<int>(best.size()), ieng = 0;
  double fbest = NAN;
  laglenginevariables.laglbestll = 1e100;
  fcnlaglthetad2(&n, best.data(), &fbest);
  putbestvecx(&fbest, best.data(), &n, &ieng);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<double> x;
  };
  std::vector<double> withNan = best, opposite = best;
  withNan[0] = nan;
  opposite[0] = 1e200;
  opposite[1] = -1e200;
  for (const Case& c : {Case{"NaN", withNan}, Case{"huge opposite elements", opposite}}) {
    std::vector<double> x = c.x;
    double f = NAN;
    fcnlaglthetad2(&n, x.data(), &f);
    EXPECT_EQ(x, best) << c.what;
    EXPECT_NEAR(f, fbest, 1e-9 * std::fabs(fbest)) << c.what;
  }
  // In the unbounded form a NaN stays a NaN through the bound mapping.
  std::vector<double> y = withNan;
  double f = NAN;
  fcnlaglthetad2y(&n, y.data(), &f);
  EXPECT_TRUE(std::isnan(y[0]));
  EXPECT_NEAR(f, fbest, 1e-9 * std::fabs(fbest));
  EXPECT_NEAR(2 * fbest, ref.One("minus2ll"), 1e-6 * ref.One("minus2ll"));
}

// One fixed-effect step on a linear model, from fixed effects 5 % off lme4's
// maximum with the etas at their modes there: the Newton correction makes the
// linearised objective (almost, c = 0.999) the exact marginal one, so the
// step lands on the maximum; the residual standard deviation moves in its
// log coordinate (lower bound 0), the others are free.
TEST_F(LinearisedObjective, ThetaStepOfALinearModelLandsOnTheMaximum) {
  if (!LinearModel()) GTEST_SKIP() << "not a model linear in its random effects";
  std::vector<double> start = ref["theta"];
  for (int i = 0; i + 1 < static_cast<int>(start.size()); ++i) start[i] *= 1.05;
  Prepare(3, start, ref["omega"]);
  for (int i = 1; i <= g.ntheta; ++i) {
    g.thetalo(i) = i == g.ntheta ? 0.0 : -1e20;
    g.thetahi(i) = 1e20;
    g.typxtheta(i) = std::max(std::fabs(g.theta(i)), 0.01);
  }
  foceenginevariables.ilbopt = 0;
  int mode = 1;
  double blups = NAN;
  estblups(&mode, &blups);
  double fnew = NAN, fstart = NAN, fpls = NAN;
  estthetad2s2(&fnew, &fstart, &fpls);
  const std::vector<double>& theta = ref["theta"];
  for (int i = 1; i <= g.ntheta; ++i)
    EXPECT_NEAR(g.xpls(i), theta[i - 1], 0.005 * std::fabs(theta[i - 1])) << i;
  EXPECT_GT(fstart, fnew + 1.0);
  EXPECT_NEAR(fnew, fpls, 1e-6 * std::fabs(fpls));
  EXPECT_NEAR(fnew, -ref.One("loglik"), 0.05);
  EXPECT_GT(g.itrmcdcommon, 0);
  // The step leaves the parameter state at its result.
  for (int i = 1; i <= g.ntheta; ++i) EXPECT_EQ(g.theta(i), g.xpls(i)) << i;
}

}  // namespace
