// The per-subject machinery on theoph against independent truth: the eta
// objective against the reference's normal log densities, the linearisation
// against the closed form of the model's derivatives, the first predictions,
// the quadrature of order 1 against the Laplace formula, and the stop path.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "driver/EarlyStop.h"
#include "engine/AdaptiveQuadrature.h"
#include "engine/FiniteDiffHessian.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/ConditionalWork.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

namespace {

GlobalVariables& g = global_variables;

class ConditionalTheoph : public GaussianEngineAtReference {
 protected:
  // C(t) = D Ke Ka / (Cl (Ka - Ke)) (e^-Ke t - e^-Ka t) with lKa, lCl moved
  // by the etas.
  double Closed(const std::string& id, double e1, double e2, double t) {
    const double ke = std::exp(ref["theta"][0]), ka = std::exp(ref["theta"][1] + e1);
    const double cl = std::exp(ref["theta"][2] + e2), dose = ref.One("dose_" + id);
    return dose * ke * ka / (cl * (ka - ke)) * (std::exp(-ke * t) - std::exp(-ka * t));
  }
};

// f = -(sum of the observations' normal log densities) - ln N(eta; 0, omega),
// and the subject's predictions, observations and weights are left behind.
TEST_F(ConditionalTheoph, EtaObjectiveIsMinusTheLogJointDensity) {
  const double w1 = g.omega(1, 1), w2 = g.omega(2, 2);
  for (double idValue : ref["subjects"]) {
    const std::string id = std::to_string(static_cast<int>(idValue));
    const int s = EngineSubject(idValue);
    std::vector<double> eta = ref["eta_" + id];
    g.izub = s;
    int n = 2;
    double f = 0;
    fcnxeta(&n, eta.data(), &f);
    const double prior = -0.5 * (2 * LN_2PI + std::log(w1 * w2) + eta[0] * eta[0] / w1 +
                                 eta[1] * eta[1] / w2);
    const double expected = -ref.One("subject_ll_" + id) - prior;
    EXPECT_NEAR(f, expected, 1e-9 * std::fabs(expected)) << id;
    const std::vector<double>& pred = ref["pred_" + id];
    ASSERT_EQ(g.nobs, static_cast<int>(pred.size()));
    for (int k = 0; k < g.nobs; ++k) {
      EXPECT_NEAR(g.predvalue(g.newsub(s) + k), pred[k], 1e-8 * (std::fabs(pred[k]) + 1)) << id;
      EXPECT_DOUBLE_EQ(g.wtresidual(g.newsub(s) + k), 1 / g.sigmasq);
    }
  }
}

// At subject 1's mode: central-difference Jacobian against the closed form's
// derivatives, and the marginal covariance and whitened residuals of the
// expansion computed here from those derivatives.
TEST_F(ConditionalTheoph, LinearisationMatchesTheClosedForm) {
  const std::string id = "1";
  const int s = EngineSubject(1);
  const std::vector<double>& mode = ref["mode_" + id];
  g.etatable(1, s) = mode[0];
  g.etatable(2, s) = mode[1];
  g.izub = s;
  g.idengine = 3;
  if (!g.covycorr.created()) g.covycorr.create("covycorr", g.nobsmax);
  if (!g.wresvec.created()) g.wresvec.create("wresvec", g.nobsmax);
  int base = 0, withres = 1;
  modlinz(&base, &withres);
  const int i0 = g.newsub(s), n = g.newsub(s + 1) - i0;
  ASSERT_EQ(g.nobs, n);
  const std::vector<double> t(conditionalwork.x.begin(), conditionalwork.x.begin() + n);
  std::vector<double> z1(n), z2(n);
  const double h = 1e-5;
  for (int j = 0; j < n; ++j) {
    z1[j] = (Closed(id, mode[0] + h, mode[1], t[j]) - Closed(id, mode[0] - h, mode[1], t[j])) / (2 * h);
    z2[j] = (Closed(id, mode[0], mode[1] + h, t[j]) - Closed(id, mode[0], mode[1] - h, t[j])) / (2 * h);
    EXPECT_NEAR(g.modeljacob(1, i0 + j), z1[j], 1e-5 * (std::fabs(z1[j]) + 1e-2)) << t[j];
    EXPECT_NEAR(g.modeljacob(2, i0 + j), z2[j], 1e-5 * (std::fabs(z2[j]) + 1e-2)) << t[j];
  }
  // V = Z omega Z' + sigma^2 I, r = y - (p - Z b), wres = chol(V)^-1 r.
  std::vector<double> V(n * n), r(n);
  for (int i = 0; i < n; ++i) {
    const double p = Closed(id, mode[0], mode[1], t[i]);
    r[i] = g.yobs(i0 + i) - (p - z1[i] * mode[0] - z2[i] * mode[1]);
    for (int j = 0; j < n; ++j)
      V[i + n * j] = z1[i] * g.omega(1, 1) * z1[j] + z2[i] * g.omega(2, 2) * z2[j] +
                     (i == j ? g.sigmasq : 0.0);
  }
  for (int j = 0; j < n; ++j) {  // Cholesky, lower, in place
    for (int k = 0; k < j; ++k) V[j + n * j] -= V[j + n * k] * V[j + n * k];
    V[j + n * j] = std::sqrt(V[j + n * j]);
    for (int i = j + 1; i < n; ++i) {
      for (int k = 0; k < j; ++k) V[i + n * j] -= V[i + n * k] * V[j + n * k];
      V[i + n * j] /= V[j + n * j];
    }
  }
  for (int i = 0; i < n; ++i) {
    double v = r[i];
    for (int k = 0; k < i; ++k) v -= V[i + n * k] * r[k];
    r[i] = v / V[i + n * i];
    EXPECT_NEAR(g.wresvec(i + 1), r[i], 1e-5) << i;
  }
}

// Without residual variance the marginal covariance Z omega Z' of eleven
// observations has rank two: the subject's whitened residuals are refused
// (NaN) with a message instead of coming from a failed factorisation.
TEST_F(ConditionalTheoph, SingularMarginalCovarianceIsReported) {
  g.idengine = 3;
  g.izub = 1;
  g.sigmasq = 0;
  if (!g.covycorr.created()) g.covycorr.create("covycorr", g.nobsmax);
  if (!g.wresvec.created()) g.wresvec.create("wresvec", g.nobsmax);
  int base = 0, withres = 1;
  testing::internal::CaptureStdout();
  modlinz(&base, &withres);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("not positive definite"), std::string::npos) << out;
  for (int j = 1; j <= g.nobs; ++j) EXPECT_TRUE(std::isnan(g.wresvec(j))) << j;
}

// One subject alone (the score contributions): its value is the total and
// no other subject's etas move.
TEST_F(ConditionalTheoph, SingleSubjectPass) {
  g.isinglesub = 9;
  int mode = 1;
  double f = 0;
  estblups(&mode, &f);
  g.isinglesub = 0;
  EXPECT_NEAR(f, -ref.One("laplace_9"), 1e-3);
  for (int s = 1; s <= g.nsub; ++s)
    if (s != 9) {
      EXPECT_EQ(g.etatable(1, s), 0.0) << s;
    }
  EXPECT_NEAR(g.etatable(1, 9), ref["mode_9"][0], 1e-4);
}

// 4000 points per effect for two effects: 1.6e7 grid points, refused by
// every process before any subject is run.
TEST_F(ConditionalTheoph, OversizedQuadratureGridIsRefusedUpFront) {
  g.norderagq = 4000;
  int mode = 1;
  double f = 0;
  testing::internal::CaptureStdout();
  EXPECT_ANY_THROW(estblups(&mode, &f));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("/xnorderagq 4000 and 2 random effects would integrate each subject's "
                     "likelihood over 4000^2 = 16000000 points, more than the largest grid it "
                     "takes (10000000 points); /xnorderagq 3162 takes 9998244."),
            std::string::npos)
      << out;
  EXPECT_EQ(g.iblupopt, 0);
  for (long long k = 1; k <= g.etatable.size(); ++k) EXPECT_EQ(g.etatable(k), 0.0);
}

// A base of zero with a zero standard deviation would divide by a zero
// step: the step falls back to tolmodlinz and the Jacobian stays finite.
TEST_F(ConditionalTheoph, ZeroStepFallsBackToAFloor) {
  g.idengine = 4;
  g.izub = 2;
  g.stddeveta(1) = 0;
  int zero = 1, nores = 0;
  modlinz(&zero, &nores);
  for (int j = g.newsub(2); j < g.newsub(3); ++j) EXPECT_TRUE(std::isfinite(g.modeljacob(1, j)));
  EXPECT_TRUE(std::isfinite(g.term123fo));
  updatedecomp();
}

// With one node per effect the quadrature is the Laplace formula
// f(mode) + ln det H / 2 - ln(2 pi) (two effects).
TEST_F(ConditionalTheoph, QuadratureOfOrderOneIsTheLaplaceFormula) {
  int mode = 1;
  double total = 0;
  estblups(&mode, &total);
  for (int s : {1, 9}) {
    g.izub = s;
    int isub = s - 1;
    setisub_(&isub);
    double eta[2] = {g.etatable(1, s), g.etatable(2, s)}, f = 0;
    int n = 2;
    fcnxeta(&n, eta, &f);
    // The second differences are taken about the differenced function's own
    // value at the mode, as the engine takes them: fcnxeta's value can differ
    // from it in the last bit, which over the step squared shows in H.
    double centre = 0;
    fcneta_(&n, eta, &centre);
    double H[4] = {}, step[2], nbr[2], sx[2] = {g.stddeveta(1), g.stddeveta(2)};
    dd2fd(&n, eta, fcneta_, &centre, H, sx, step, nbr);
    const double laplace = f + 0.5 * std::log(H[0] * H[3] - H[1] * H[1]) - LN_2PI;
    EXPECT_NEAR(g.blupllsub(s), laplace, 1e-10) << s;
    int order = 1, ld = 2;
    double q = 0;
    agqintjoint(&f, eta, H, &ld, &n, &order, &q);
    EXPECT_NEAR(q, laplace, 1e-12) << s;
  }
}

// The analytic eta gradient of the minimiser finds the same modes and
// Laplace total as the difference gradients.
TEST_F(ConditionalTheoph, AnalyticEtaGradientsFindTheSameModes) {
  g.iflaganagrad = 1;
  int mode = 1;
  double f = 0;
  estblups(&mode, &f);
  g.iflaganagrad = 0;
  for (double idValue : ref["subjects"]) {
    const std::string id = std::to_string(static_cast<int>(idValue));
    const int s = EngineSubject(idValue);
    for (int k = 1; k <= 2; ++k)
      EXPECT_NEAR(g.etatable(k, s), ref["mode_" + id][k - 1], 1e-4) << id << " " << k;
  }
  EXPECT_NEAR(2 * f, ref.One("minus2ll_laplace"), 0.01);
}

// A stop request: every subject keeps its etas, the collective stop check
// sets the stop everywhere, the total is left as it was and the per-subject
// factor store is switched off again.
TEST_F(ConditionalTheoph, StopRequestLeavesTheEtasAndResetsTheFactorStore) {
  earlystop_detail::stop.store(true);
  int mode = 1;
  double f = 12345;
  estblups(&mode, &f);
  double fx = 0, eta[2] = {0.1, 0.1};
  int n = 2;
  g.izub = 3;
  fcnxeta(&n, eta, &fx);
  earlystop_detail::stop.store(false);
  EXPECT_EQ(f, 12345);
  EXPECT_EQ(saveearlyvars.globalstop, 1);
  EXPECT_EQ(g.iblupopt, 0);
  for (long long k = 1; k <= g.etatable.size(); ++k) EXPECT_EQ(g.etatable(k), 0.0);
  EXPECT_EQ(fx, 1e70);
  saveearlyvars.globalstop = 0;
}

// The first-order pass (mode -1) evaluates every subject at eta = 0; the
// Lindstrom-Bates final pass (inverse Hessians at the current etas) does not
// move them and fills the eta standard errors.
TEST_F(ConditionalTheoph, FixedEtaPasses) {
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.3;
  int mode = -1;
  double f = 0;
  g.idengine = 4;
  estblups(&mode, &f);
  for (long long k = 1; k <= g.etatable.size(); ++k) EXPECT_EQ(g.etatable(k), 0.0);
  EXPECT_LT(f, 1e60);
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.1;
  g.idengine = 3;
  g.iflagfocehess = 1;
  g.iflaginvhblup = 1;
  mode = 0;
  estblups(&mode, &f);
  for (long long k = 1; k <= g.etatable.size(); ++k) EXPECT_EQ(g.etatable(k), 0.1);
  for (int s = 1; s <= g.nsub; ++s)
    for (int k = 1; k <= 2; ++k) {
      EXPECT_GT(g.etasdtable(k, s), 0.0);
      EXPECT_LT(g.etasdtable(k, s), std::sqrt(g.omega(k, k)));  // data shrink the spread
    }
}

// The first predictions rebuild the same index from the model's counts; a
// subject reporting more observations than the arrays hold is refused, and
// nothing was stored past them.
TEST_F(ConditionalTheoph, InitialPredictionsRebuildTheIndexAndRefuseOverflow) {
  std::vector<int> before(g.newsub.data(), g.newsub.data() + g.nsub + 1);
  testing::internal::CaptureStdout();
  initxtheta();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::vector<int>(g.newsub.data(), g.newsub.data() + g.nsub + 1), before);
  EXPECT_EQ(g.nobstotal, 132);
  for (int i = 1; i <= g.nobstotal; ++i) EXPECT_DOUBLE_EQ(g.wtresidual(i), 1 / g.sigmasq);
  const int saved = g.nobsmax;
  conditionalwork.FitObservations(64);
  std::vector<double>& ypred = conditionalwork.ypred;
  for (std::size_t k = 10; k < ypred.size(); ++k) ypred[k] = -7;
  g.nobsmax = 10;
  testing::internal::CaptureStdout();
  EXPECT_ANY_THROW(initxtheta());
  const std::string out = testing::internal::GetCapturedStdout();
  g.nobsmax = saved;
  for (std::size_t k = 10; k < ypred.size(); ++k) EXPECT_EQ(ypred[k], -7) << k;
  EXPECT_NE(out.find("subject"), std::string::npos) << out;
  EXPECT_NE(out.find("11"), std::string::npos) << out;
}

}  // namespace
