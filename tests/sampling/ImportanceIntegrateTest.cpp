// The importance-sampling integration of one subject with a direct subject
// objective whose marginal likelihood and posterior are known in closed
// form, for every envelope kind and both kinds of points; a worked example
// of two samples; the envelope details; unusable values and stop requests.
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "driver/EarlyStop.h"
#include "driver/Random.h"
#include "engine/DistributionFunctions.h"
#include "engines/sampling/ImportanceSampling.h"
#include "tests/ModelExceptionText.h"
#include "tests/sampling/LinearSubject.h"
#include "tests/sampling/SamplingTestSupport.h"

using namespace samplingtest;

namespace {

GlobalVariables& g = global_variables;

struct Result {
  std::vector<double> samples, weights;
  double ll = NAN;
};

class ImportanceIntegration : public ::testing::Test {
 protected:
  void TearDown() override {
    earlystop_detail::stop.store(false);
    ReleaseState();
  }

  // State for the subject (one, with its observations), envelope kind,
  // points, acceptance ratio; envelope centre and factor from the caller.
  void Prepare(const LinearSubject& s, int kind, int mcpem, double accratio) {
    subject = s;
    directSubject = &subject;
    directCalls = 0;
    SizeState(s.n, {(int)s.y.size()}, s.omega);
    g.impsampdof = kind;
    g.iflagmcpem = mcpem;
    g.accratio = accratio;
    StartSobol(s.n);
    int seed = -7;
    dran3(seed);
  }
  void SetEnvelope(const std::vector<double>& centre, const std::vector<double>& factor) {
    const int n = subject.n;
    for (int i = 1; i <= n; ++i) g.xmusub(i) = centre[(std::size_t)i - 1];
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) g.omegacholsub(i, j) = factor[(std::size_t)(j - 1) * n + i - 1];
  }
  Result Run(int N, int isub = 1) {
    Result r;
    r.samples.assign((std::size_t)N * subject.n, 7.0);
    r.weights.assign((std::size_t)N, 7.0);
    r.ll = 7.0;
    ImportanceIntegrate(DirectObjective, &isub, &N, r.samples.data(), r.weights.data(), &r.ll);
    return r;
  }

  LinearSubject subject;
};

// Relative standard error of the importance-sampling estimate of the
// likelihood, from the normalised weights: sqrt((N sum w^2 - 1) / N).
double RelativeError(const std::vector<double>& w) {
  double s2 = 0;
  for (double v : w) s2 += v * v;
  const double N = (double)w.size();
  return std::sqrt(std::max(N * s2 - 1, 0.0) / N);
}

TEST_F(ImportanceIntegration, EveryEnvelopeMatchesTheClosedFormMarginal) {
  const int kinds[] = {0, -2, -3, 1, 2, 5};
  for (const LinearSubject& s : {OneEta(), TwoEtas()}) {
    std::vector<double> mean, cov;
    s.Posterior(&mean, &cov);
    const std::vector<double> factor = Cholesky(cov, s.n);
    const double exact = s.MarginalLogLik();
    for (int kind : kinds)
      for (int mcpem : {0, 1}) {
        SCOPED_TRACE("n " + std::to_string(s.n) + " kind " + std::to_string(kind) + " mcpem " +
                     std::to_string(mcpem));
        const double a = 0.6;
        Prepare(s, kind, mcpem, a);
        // The engine's envelope: the posterior factor widened by a^(-1/n),
        // centred a little off the posterior mean.
        std::vector<double> centre = mean, wide = factor;
        for (int i = 0; i < s.n; ++i) centre[(std::size_t)i] += 0.3 * std::sqrt(cov[(std::size_t)(i * s.n + i)]);
        for (double& v : wide) v *= std::pow(a, -1.0 / s.n);
        SetEnvelope(centre, wide);
        const int N = 3000;
        const Result r = Run(N);
        EXPECT_EQ(directCalls, N);
        const double rel = RelativeError(r.weights);
        EXPECT_LT(rel, 0.1);
        EXPECT_NEAR(r.ll, exact, 4 * rel + 1e-12);
        double sum = 0, sum2 = 0;
        for (double w : r.weights) {
          sum += w;
          sum2 += w * w;
        }
        EXPECT_NEAR(sum, 1, 1e-12);
        // Posterior mean and covariance within their Monte-Carlo errors.
        const double ess = 1 / sum2;
        for (int i = 1; i <= s.n; ++i) {
          const double v = cov[(std::size_t)((i - 1) * s.n + i - 1)];
          EXPECT_NEAR(g.xmusubnew(i), mean[(std::size_t)i - 1], 5 * std::sqrt(v / ess));
          for (int k = 1; k <= s.n; ++k) {
            const double vk = cov[(std::size_t)((k - 1) * s.n + k - 1)];
            EXPECT_NEAR(g.omegasubnew(i, k), cov[(std::size_t)((k - 1) * s.n + i - 1)],
                        6 * std::sqrt(2 * v * vk / ess));
          }
        }
        // The residual statistic per observation: E[sum r^2] / sigma^2 / m
        // with E[sum r^2] = sum (y - Z m)^2 + tr(Z'Z V).
        double expected = s.Zscore(mean.data());
        for (std::size_t j = 0; j < s.y.size(); ++j)
          for (int i = 0; i < s.n; ++i)
            for (int k = 0; k < s.n; ++k)
              expected += s.Design((int)j, i) * s.Design((int)j, k) *
                          cov[(std::size_t)(k * s.n + i)] / (s.sigma * s.sigma);
        expected /= (double)s.y.size();
        EXPECT_NEAR(g.wtsumzscore, expected, 0.1 * expected);
        EXPECT_EQ(g.izub, 1);
        EXPECT_EQ(g.theta(2), 1.5);
        if (kind == 2) {
          for (int i = 1; i <= s.n; ++i) EXPECT_EQ(g.xmusub(i), 0);
          for (int j = 1; j <= s.n; ++j)
            for (int i = 1; i <= s.n; ++i)
              EXPECT_EQ(g.omegacholsub(i, j), i >= j ? g.omegalchol(i, j) : 0.0);
        }
      }
  }
}

// The envelope's own log density at x, written out independently of the
// integration, for the kinds of EnvelopeDensityIsExact: centre mu, factor L
// (lower, 2 x 2), acceptance ratio a, omega's factor for the population.
struct EnvelopeOfTest {
  int kind;
  double mu[2], L[4], a, omegaL[4];
};
const EnvelopeOfTest* envelopeOfTest = nullptr;

double LogNormal(const double* x, const double* mu, const double* L, double scale) {
  // x - mu = scale L z; log density of N(mu, scale^2 L L').
  const double d0 = (x[0] - mu[0]) / scale, d1 = (x[1] - mu[1]) / scale;
  const double z0 = d0 / L[0], z1 = (d1 - L[1] * z0) / L[3];
  return -(kLn2Pi + std::log(std::fabs(L[0] * L[3]) * scale * scale) + 0.5 * (z0 * z0 + z1 * z1));
}

double EnvelopeLogDensity(const double* x) {
  const EnvelopeOfTest& e = *envelopeOfTest;
  const double s1 = std::pow(e.a, 0.5), s2 = std::pow(e.a / 2, 0.5);  // a^(1/n), n = 2
  switch (e.kind) {
    case -2:
      return std::log(0.5 * std::exp(LogNormal(x, e.mu, e.L, 1)) +
                      0.5 * std::exp(LogNormal(x, e.mu, e.L, s1)));
    case -3:
      return std::log((std::exp(LogNormal(x, e.mu, e.L, 1)) + std::exp(LogNormal(x, e.mu, e.L, s1)) +
                       std::exp(LogNormal(x, e.mu, e.L, s2))) / 3);
    case 1: {
      // Independent Laplace components of variance 1: (1/sqrt 2) e^(-sqrt 2 |z|).
      const double z0 = (x[0] - e.mu[0]) / e.L[0], z1 = (x[1] - e.mu[1] - e.L[1] * z0) / e.L[3];
      return -std::log(std::fabs(e.L[0] * e.L[3])) - std::log(2.0) -
             std::sqrt(2.0) * (std::fabs(z0) + std::fabs(z1));
    }
    case 2: {
      const double zero[2] = {0, 0};
      return LogNormal(x, zero, e.omegaL, 1);
    }
    case 5: {
      const double nu = 5, n = 2;
      const double z0 = (x[0] - e.mu[0]) / e.L[0], z1 = (x[1] - e.mu[1] - e.L[1] * z0) / e.L[3];
      const double q = z0 * z0 + z1 * z1;
      return std::lgamma((nu + n) / 2) - std::lgamma(nu / 2) - n / 2 * std::log(nu * M_PI) -
             std::log(std::fabs(e.L[0] * e.L[3])) - (nu + n) / 2 * std::log(1 + q / nu);
    }
    default:
      return LogNormal(x, e.mu, e.L, 1);
  }
}

// An integrand proportional to the envelope density: every log weight is
// 0.7, so the weights are equal and loglik is 0.7 exactly when the
// integration's envelope densities are right.
void ProportionalToEnvelope(int*, double* eta, double* f) {
  ++directCalls;
  *f = -EnvelopeLogDensity(eta) - 0.7;
}

TEST_F(ImportanceIntegration, EnvelopeDensityIsExact) {
  for (int kind : {0, -2, -3, 1, 2, 5})
    for (int mcpem : {0, 1}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " mcpem " + std::to_string(mcpem));
      LinearSubject s = OneEta();
      s.n = 2;
      s.omega = {1.0, 0.3, 0.3, 0.8};
      Prepare(s, kind, mcpem, 0.6);
      EnvelopeOfTest e{kind, {0.3, -0.2}, {0.9, -0.4, 0, 0.5}, 0.6,
                       {g.omegalchol(1, 1), g.omegalchol(2, 1), 0, g.omegalchol(2, 2)}};
      envelopeOfTest = &e;
      SetEnvelope({e.mu[0], e.mu[1]}, {e.L[0], e.L[1], 7.0, e.L[3]});  // 7: above the diagonal
      int isub = 1, N = 600;
      std::vector<double> samples(1200), weights(600);
      double ll = 0;
      ImportanceIntegrate(ProportionalToEnvelope, &isub, &N, samples.data(), weights.data(), &ll);
      EXPECT_NEAR(ll, 0.7, 1e-11);
      for (double w : weights) ASSERT_NEAR(w, 1.0 / 600, 1e-13);
    }
}

// N = 2 with log weights -1 and -2 after the envelope density is taken off:
// S = 1 + e^-1, loglik = ln(S / 2), weights 0.731059 and 0.268941.
const double kTargets[2] = {-1, -2};
void TwoLogWeights(int* n, double* eta, double* f) {
  // Envelope N(0, 1): log density -0.5 (ln 2 pi + eta^2).
  const double lnimp = -0.5 * (kLn2Pi + eta[0] * eta[0]);
  *f = -(kTargets[directCalls++] + lnimp);
  (void)n;
}

TEST_F(ImportanceIntegration, TwoSampleWorkedExample) {
  Prepare(OneEta(), 0, 1, 1);
  SetEnvelope({0}, {1});
  int isub = 1, N = 2;
  double samples[2], weights[2], ll = 0;
  ImportanceIntegrate(TwoLogWeights, &isub, &N, samples, weights, &ll);
  EXPECT_NEAR(ll, std::log((std::exp(-1.0) + std::exp(-2.0)) / 2), 1e-14);
  EXPECT_NEAR(ll, -1.379885, 5e-7);
  EXPECT_NEAR(weights[0], 0.731059, 5e-7);
  EXPECT_NEAR(weights[1], 0.268941, 5e-7);
}

TEST_F(ImportanceIntegration, StratifiedChiSquareCoordinatesOfTheTEnvelope) {
  // Quasi-random t sampling with 5 degrees of freedom: the random-effect
  // coordinates are pseudo-random, the chi-square coordinate of sample k is
  // (2k - 1)/(2N). Replaying the draws recovers each sample's chi-square
  // value x = nu / s^2 from sample = z s, checked against R's qchisq.
  Prepare(OneEta(), 5, 0, 1);
  SetEnvelope({0}, {1});
  int state[kDran3StateSize];
  dran3get(state);
  const Result r = Run(300);
  dran3set(state);
  const std::vector<double>& q = Fixture("chisq5_strata300");
  ASSERT_EQ(q.size(), 300u);
  int checked = 0;
  for (int k = 1; k <= 300; ++k) {
    int one = 1;
    double u = dran3(one);
    dran3(one);  // the chi-square coordinate's own draw, replaced
    u = u < 1e-6 ? 1e-6 : (u > 0.999999 ? 0.999999 : u);
    const double z = dnorminv(&u);
    if (std::fabs(z) < 1e-2) continue;
    const double s = r.samples[(std::size_t)k - 1] / z;
    EXPECT_NEAR(5 / (s * s), q[(std::size_t)k - 1], 1e-7 * q[(std::size_t)k - 1]) << k;
    ++checked;
  }
  EXPECT_GT(checked, 290);
}

TEST_F(ImportanceIntegration, MixtureComponentsTakeTheirShareOfSamples) {
  // Monte-Carlo points replayed: sample k is mu + L z/f for its component's
  // scale f (1, then a^(-1/n) = 1/a, then that times 2^(1/n) = 2).
  struct Case {
    int kind, N;
    std::vector<int> firstOfComponent;  // 1-based
  };
  const Case cases[] = {{-2, 300, {1, 151}}, {-2, 301, {1, 151}}, {-3, 300, {1, 101, 201}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " N " + std::to_string(c.N));
    const double a = 0.6;
    Prepare(OneEta(), c.kind, 1, a);
    SetEnvelope({0.3}, {1.5});
    int state[kDran3StateSize];
    dran3get(state);
    const Result r = Run(c.N);
    dran3set(state);
    const double f1 = std::pow(a, -(1.0 / 1)), f2 = std::pow(0.5, -(1.0 / 1));
    for (int k = 1; k <= c.N; ++k) {
      int one = 1;
      double u = dran3(one);
      u = u < 1e-6 ? 1e-6 : (u > 0.999999 ? 0.999999 : u);
      double z = dnorminv(&u);
      int component = 0;
      for (std::size_t m = 1; m < c.firstOfComponent.size(); ++m)
        if (k >= c.firstOfComponent[m]) component = (int)m;
      if (component >= 1) z = z / f1;
      if (component >= 2) z = z / f2;
      ASSERT_EQ(r.samples[(std::size_t)k - 1], 0.3 + 1.5 * z) << k;
    }
  }
}

TEST_F(ImportanceIntegration, SmallFactorDiagonalIsRaisedToAFloor) {
  struct Case {
    double diagonal, after;
  };
  const Case cases[] = {{0, 1e-10}, {1e-11, 1e-10}, {-1e-11, 1e-10}, {-0.5, -0.5}, {2e-10, 2e-10}};
  for (const Case& c : cases) {
    Prepare(OneEta(), 0, 1, 1);
    SetEnvelope({0.4}, {c.diagonal});
    const Result r = Run(6);
    EXPECT_EQ(g.omegacholsub(1, 1), c.after) << c.diagonal;
    EXPECT_TRUE(std::isfinite(r.ll)) << c.diagonal;
  }
  // A negative diagonal only mirrors the samples: the estimate stays right.
  const LinearSubject s = OneEta();
  std::vector<double> mean, cov;
  s.Posterior(&mean, &cov);
  Prepare(s, 0, 0, 1);
  SetEnvelope(mean, {-1.2 * std::sqrt(cov[0])});
  const Result r = Run(600);
  EXPECT_NEAR(r.ll, s.MarginalLogLik(), 4 * RelativeError(r.weights) + 1e-12);
}

void LeavesValueUnset(int*, double*, double*) { ++directCalls; }

// The direct objective, with no value at all (never a stale one) at every
// third call: a sample there cannot be evaluated.
void UnsetEveryThirdCall(int* n, double* eta, double* f) {
  if ((directCalls + 1) % 3 == 0) return LeavesValueUnset(n, eta, f);
  DirectObjective(n, eta, f);
}

TEST_F(ImportanceIntegration, UnusableValuesGetANegligibleWeight) {
  // Samples without a usable value weigh nothing; the others keep the
  // weights they have among themselves, and the likelihood is their sum
  // over all N samples: the same samples with the others' values.
  Prepare(OneEta(), 0, 1, 1);
  SetEnvelope({0.1}, {0.8});
  const Result all = Run(12);
  Prepare(OneEta(), 0, 1, 1);
  SetEnvelope({0.1}, {0.8});
  int isub = 1, N = 12;
  std::vector<double> samples(12), weights(12);
  double ll = 0;
  ImportanceIntegrate(UnsetEveryThirdCall, &isub, &N, samples.data(), weights.data(), &ll);
  EXPECT_EQ(samples, all.samples);
  double kept = 0;
  for (int k = 0; k < 12; ++k)
    if (k % 3 != 2) kept += all.weights[(std::size_t)k];
  for (int k = 0; k < 12; ++k) {
    if (k % 3 == 2)
      EXPECT_EQ(weights[(std::size_t)k], 0.0) << k;
    else
      EXPECT_NEAR(weights[(std::size_t)k], all.weights[(std::size_t)k] / kept, 1e-14) << k;
  }
  EXPECT_NEAR(ll, all.ll + std::log(kept), 1e-12);

  // No sample with a usable value: the subject's likelihood cannot be
  // integrated and the run ends (its message names the subject; the bridge
  // of this test has no subjects to name).
  Prepare(OneEta(), 0, 1, 1);
  SetEnvelope({0}, {1});
  const std::string text = ExceptionText([&] {
    ImportanceIntegrate(LeavesValueUnset, &isub, &N, samples.data(), weights.data(), &ll);
  });
  EXPECT_NE(text, "<no exception>");
  EXPECT_EQ(directCalls, 13);  // every sample, and the first once more for its message
}

TEST_F(ImportanceIntegration, SubjectWithoutObservations) {
  // The joint density is the prior alone, which integrates to 1: loglik 0
  // within Monte-Carlo error, and a residual statistic of 0 rather than a
  // division by no observations.
  LinearSubject s = OneEta();
  s.y.clear();
  s.t.clear();
  Prepare(s, 0, 0, 1);
  SetEnvelope({0.2}, {1.4});
  const Result r = Run(600);
  EXPECT_NEAR(r.ll, 0, 4 * RelativeError(r.weights) + 1e-12);
  EXPECT_EQ(g.wtsumzscore, 0);
}

void StopsOnThirdCall(int* n, double* eta, double* f) {
  DirectObjective(n, eta, f);
  if (directCalls == 3) earlystop_detail::stop.store(true);
}

TEST_F(ImportanceIntegration, StopRequestLeavesTheOutputsUnwritten) {
  for (bool before : {true, false}) {
    SCOPED_TRACE(before ? "before the points" : "during the evaluations");
    Prepare(OneEta(), 0, 1, 1);
    SetEnvelope({0}, {1});
    int state[kDran3StateSize], after[kDran3StateSize];
    dran3get(state);
    if (before) earlystop_detail::stop.store(true);
    int isub = 1, N = 12;
    std::vector<double> samples(12, 7.0), weights(12, 7.0);
    double ll = 7;
    g.xmusubnew(1) = 7;
    ImportanceIntegrate(StopsOnThirdCall, &isub, &N, samples.data(), weights.data(), &ll);
    earlystop_detail::stop.store(false);
    EXPECT_EQ(saveearlyvars.globalstop, 1);
    EXPECT_EQ(directCalls, before ? 0 : 3);
    EXPECT_EQ(ll, 7);
    EXPECT_EQ(weights, std::vector<double>(12, 7.0));
    EXPECT_EQ(g.xmusubnew(1), 7);
    // A request before the samples: they are drawn all the same (every
    // process draws every sample, so the generators stay in step whichever
    // process saw the request), none is evaluated.
    dran3get(after);
    EXPECT_NE(samples, std::vector<double>(12, 7.0));
    EXPECT_NE(std::vector<int>(state, state + kDran3StateSize),
              std::vector<int>(after, after + kDran3StateSize));
  }
}

}  // namespace
