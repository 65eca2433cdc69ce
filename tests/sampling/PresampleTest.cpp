// The presampling of one subject with a direct subject objective: the
// vectors drawn from N(0, omega), the best of them as the starting random
// effects, the factor of their likelihood-weighted covariance, the diagnostic
// file of the first subject, and the engines without a factor store.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engines/sampling/ImportanceSampling.h"
#include "engine/DistributionFunctions.h"
#include "engine/Sobol.h"
#include "tests/sampling/LinearSubject.h"
#include "tests/sampling/SamplingTestSupport.h"

using namespace samplingtest;

namespace {

GlobalVariables& g = global_variables;

// The diagnostic file lands in the scratch working directory.
class Presample : public ScratchRun {
 protected:
  // Two subjects of the same design; N points of the Sobol sequence.
  void Prepare(const LinearSubject& s, int N, bool zudodStore) {
    subject = s;
    directSubject = &subject;
    directCalls = 0;
    SizeState(s.n, {(int)s.y.size(), (int)s.y.size()}, s.omega);
    g.npresample = N;
    if (zudodStore) zudodlocalvariables.choleskyfactor.create("choleskyfactor", s.n, s.n, 2);
    StartSobol(s.n);
    points.assign((std::size_t)N * s.n, 0.0);
    double quasi[40];
    for (int k = 0; k < N; ++k) {
      gosobl(quasi);
      for (int i = 0; i < s.n; ++i) points[(std::size_t)(k * s.n + i)] = quasi[i];
    }
    vectors.assign(points.size(), 7.0);
  }
  double Run(int isub) {
    double ll = 7;
    PresampleSubject(DirectObjective, &isub, points.data(), vectors.data(), &ll);
    return ll;
  }

  LinearSubject subject;
  std::vector<double> points, vectors;
};

TEST_F(Presample, BestVectorAndPosteriorFactor) {
  const LinearSubject s = TwoEtas(1.1);
  const int N = 6000;
  Prepare(s, N, true);
  g.xmusub(1) = g.xmusub(2) = 3;
  const double ll = Run(2);
  EXPECT_EQ(directCalls, N);
  // Weights proportional to the likelihood at draws from the prior: ll is the
  // estimate of the marginal likelihood, the weighted moments those of the
  // posterior.
  std::vector<double> mean, cov;
  s.Posterior(&mean, &cov);
  EXPECT_NEAR(ll, s.MarginalLogLik(), 0.03);
  const std::vector<double> factor = Cholesky(cov, 2);
  for (int j = 1; j <= 2; ++j)
    for (int i = j; i <= 2; ++i)
      EXPECT_NEAR(zudodlocalvariables.choleskyfactor(i, j, 2), factor[(std::size_t)((j - 1) * 2 + i - 1)], 0.03);
  EXPECT_EQ(zudodlocalvariables.choleskyfactor(1, 2, 2), 0);  // above the diagonal: untouched
  for (int i = 1; i <= 2; ++i) {
    EXPECT_NEAR(g.xmusubnew(i), mean[(std::size_t)i - 1], 0.05);
    EXPECT_EQ(g.xmusub(i), 0);
    EXPECT_EQ(zudodlocalvariables.choleskyfactor(i, i, 1), 0);  // subject 1 untouched
  }
  // The vectors are L z for the uniform points, L = omega's factor.
  for (int k = 0; k < N; k += 997) {
    double u0 = points[(std::size_t)(2 * k)], u1 = points[(std::size_t)(2 * k + 1)];
    const double z0 = dnorminv(&u0), z1 = dnorminv(&u1);
    EXPECT_EQ(vectors[(std::size_t)(2 * k)], 0 + g.omegalchol(1, 1) * z0);
    EXPECT_EQ(vectors[(std::size_t)(2 * k + 1)], (0 + g.omegalchol(2, 1) * z0) + g.omegalchol(2, 2) * z1);
  }
  // The starting random effects: the vector of the largest joint density.
  int best = 0;
  for (int k = 1; k < N; ++k)
    if (s.Objective(&vectors[(std::size_t)(2 * k)]) < s.Objective(&vectors[(std::size_t)(2 * best)])) best = k;
  EXPECT_EQ(g.etatable(1, 2), vectors[(std::size_t)(2 * best)]);
  EXPECT_EQ(g.etatable(2, 2), vectors[(std::size_t)(2 * best + 1)]);
  EXPECT_EQ(g.etatable(1, 1), 0);
  // Only the first subject's vectors go to the diagnostic file.
  std::ifstream none("fort.31");
  EXPECT_FALSE(none.good());
}

TEST_F(Presample, FirstSubjectWritesItsVectors) {
  Prepare(TwoEtas(1.1), 12, true);
  Run(1);
  std::ifstream in("fort.31");
  std::string line;
  int records = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    double a = NAN, b = NAN, extra = NAN;
    ASSERT_TRUE(static_cast<bool>(s >> a >> b)) << line;
    EXPECT_FALSE(static_cast<bool>(s >> extra)) << line;
    ASSERT_LT(records, 12);
    // 17 significant digits: the values themselves.
    EXPECT_EQ(a, vectors[(std::size_t)(2 * records)]);
    EXPECT_EQ(b, vectors[(std::size_t)(2 * records + 1)]);
    ++records;
  }
  EXPECT_EQ(records, 12);
}

double constantValue = 4.5;
void Constant(int*, double*, double* f) { *f = constantValue; }

TEST_F(Presample, OnePointAndTies) {
  // One point: its vector starts the subject, its weight is 1, the
  // covariance is exactly 0 and the factorisation stops at the first pivot,
  // leaving the stored triangle 0.
  Prepare(TwoEtas(1.1), 1, true);
  points = {0.3, 0.8};
  zudodlocalvariables.choleskyfactor(2, 1, 1) = 9;  // overwritten with the triangle
  int isub = 1;
  double ll = 0;
  PresampleSubject(Constant, &isub, points.data(), vectors.data(), &ll);
  EXPECT_EQ(g.etatable(1, 1), vectors[0]);
  EXPECT_EQ(g.etatable(2, 1), vectors[1]);
  for (int j = 1; j <= 2; ++j)
    for (int i = j; i <= 2; ++i) EXPECT_EQ(zudodlocalvariables.choleskyfactor(i, j, 1), 0) << i << j;
  // loglik = the single log weight: -value - ln N(v; 0, omega).
  double logdet = 2 * (std::log(g.omegalchol(1, 1)) + std::log(g.omegalchol(2, 2)));
  double u0 = 0.3, u1 = 0.8;
  const double z0 = dnorminv(&u0), z1 = dnorminv(&u1);
  EXPECT_NEAR(ll, -constantValue + 0.5 * (2 * kLn2Pi + logdet + z0 * z0 + z1 * z1), 1e-13);
  // Equal joint densities everywhere: the lowest-numbered point wins.
  Prepare(TwoEtas(1.1), 30, true);
  PresampleSubject(Constant, &isub, points.data(), vectors.data(), &ll);
  EXPECT_EQ(g.etatable(1, 1), vectors[0]);
  EXPECT_EQ(g.etatable(2, 1), vectors[1]);
}

TEST_F(Presample, EnginesWithoutTheFactorStoreKeepTheStartOnly) {
  // The start-up presamples for the iterated two-stage, conditional and
  // Laplacian engines too, which hold no ZUDOD state (and no envelope
  // centre): the starting random effects alone are kept.
  const LinearSubject s = TwoEtas(1.1);
  Prepare(s, 60, false);
  g.xmusub.release("xmusub");
  g.xmusubnew.release("xmusubnew");
  Run(2);
  EXPECT_FALSE(zudodlocalvariables.choleskyfactor.created());
  EXPECT_NE(g.etatable(1, 2), 0);
  EXPECT_TRUE(std::isfinite(g.omegasubnew(1, 1)));
}

}  // namespace
