// The chains of the stochastic approximation EM engine against the exact
// posterior. sleepstudy is linear and Gaussian in its random effects, so at
// fixed parameters (lme4's fit) subject s's posterior is N(m_s, V_s) with
// V_s = (Z'Z / sigma^2 + omega^-1)^-1 and m_s = V_s Z'(y - X beta) / sigma^2
// (the conditional modes of reference.txt). Long runs of the three kernels
// must reproduce each subject's m_s and V_s, and the sweep's statistics their
// pooled closed forms. A kernel with a wrong acceptance ratio, an asymmetric
// proposal or a stale objective shifts these moments.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engines/sampling/SaemKernels.h"
#include "tests/models/EngineAtReference.h"
#include "tests/models/sleepstudy/SleepstudyPosterior.h"

using namespace refmodel;

namespace {

using Posterior = SleepstudyPosterior;

class SaemKernelPosterior : public GaussianEngineAtReference {
 protected:
  Posterior Exact(int id) const { return ExactPosterior(subjects.at(id)); }
  // Every chain starts at its subject's reference mode.
  void StartChains() {
    GlobalVariables& g = global_variables;
    g.idengine = 5;
    const int ns = g.nsub;
    for (double id : ref["subjects"]) {
      const std::vector<double>& mode = ref["eta_" + std::to_string((int)id)];
      const int s = EngineSubject(id);
      g.etatable(1, s) = mode[0];
      g.etatable(2, s) = mode[1];
    }
    chains.assign(2 * ns, 0.0);
    scale3.assign(ns, 0.0);
    scale4.assign(ns, 0.0);
    acc3.assign(ns, 0);
    acc4.assign(ns, 0);
    try3.assign(ns, 0);
    try4.assign(ns, 0);
    initmcmc(chains.data(), scale3.data(), scale4.data(), acc3.data(), acc4.data(), try3.data(),
             try4.data());
  }
  std::map<int, SleepstudySubject> subjects = SleepstudySubjects();
  std::vector<double> chains, scale3, scale4;
  std::vector<int> acc3, acc4, try3, try4;
};

// Every subject's chain, moved by the kernels in the sweep's order with the
// parameters held at lme4's fit, has the exact posterior mean and covariance
// of its subject, within the Monte Carlo error of 3000 sweeps (errors seen:
// at most 0.06 posterior standard deviations for a mean and 7 % for a
// covariance entry; allowed: 0.1, 15 %, and 5 % for the average over the 18
// subjects). Accepting the independence proposals on the posterior ratio
// moves the means by 0.2 standard deviations and more; a random-walk step 30 %
// longer upward than downward, by 0.12.
TEST_F(SaemKernelPosterior, EachChainSamplesItsSubjectsPosterior) {
  GlobalVariables& g = global_variables;
  StartChains();
  g.omegalchol(1, 2) = 0;  // as the sweep leaves the factor
  const int ns = g.nsub, n = 2, nsweep = 3000;
  std::vector<double> mean(n * ns, 0.0), cov(n * n * ns, 0.0);
  int nmh = 3, ntry1 = 0, iacc1 = 0, ntry3 = 0, iacc3 = 0, ntry4 = 0, iacc4 = 0;
  for (int k = 1; k <= nsweep; ++k) {
    for (int s = 1; s <= ns; ++s) {
      g.izub = s;
      int isub = s - 1;
      setisub_(&isub);
      double* x = &chains[n * (s - 1)];
      double* f = &g.blupllsub(s);
      getsamp1(x, f, &nmh, &ntry1, &iacc1);
      getsamp3(x, f, &nmh, &ntry3, &iacc3, scale3.data(), acc3.data(), try3.data());
      getsamp4(x, f, &nmh, &ntry4, &iacc4, scale4.data(), acc4.data(), try4.data());
      double w = 1.0 / k;
      int nn = n, ld = n;
      incomega(x, &nn, &w, &cov[n * n * (s - 1)], &ld, &mean[n * (s - 1)]);
    }
  }
  EXPECT_GT(iacc1, 0);
  double sum[3] = {0, 0, 0}, exact[3] = {0, 0, 0};
  for (double id : ref["subjects"]) {
    const int s = EngineSubject(id);
    const Posterior p = Exact((int)id);
    const double* m = &mean[n * (s - 1)];
    const double* c = &cov[n * n * (s - 1)];
    EXPECT_NEAR(m[0], p.m[0], 0.1 * std::sqrt(p.v11)) << id;
    EXPECT_NEAR(m[1], p.m[1], 0.1 * std::sqrt(p.v22)) << id;
    EXPECT_NEAR(c[0], p.v11, 0.15 * p.v11) << id;
    EXPECT_NEAR(c[3], p.v22, 0.15 * p.v22) << id;
    EXPECT_NEAR(c[1], p.v12, 0.15 * std::sqrt(p.v11 * p.v22)) << id;
    sum[0] += c[0];
    sum[1] += c[1];
    sum[2] += c[3];
    exact[0] += p.v11;
    exact[1] += p.v12;
    exact[2] += p.v22;
  }
  EXPECT_NEAR(sum[0], exact[0], 0.05 * exact[0]);
  EXPECT_NEAR(sum[2], exact[2], 0.05 * exact[2]);
  EXPECT_NEAR(sum[1], exact[1], 0.05 * std::sqrt(exact[0] * exact[2]));
}

// One call of the sweep with many sweeps at fixed parameters: the
// per-subject mean states are the posterior means, the pooled covariance is
// the mean posterior covariance plus the spread of the posterior means
// (divisor 18), and the residual factor is the expected squared standardised
// residual per observation; the parameters are left as they were.
TEST_F(SaemKernelPosterior, SweepStatisticsMatchTheirClosedForms) {
  GlobalVariables& g = global_variables;
  StartChains();
  const int ns = g.nsub;
  // The model's omega is one full block: every element is estimated.
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 2; ++i) g.omegamask(i, j) = 1;
  const std::vector<double> theta(g.theta.data(), g.theta.data() + g.ntheta);
  const double omega12 = g.omega(2, 1), sigmasq = g.sigmasq;
  std::vector<double> etamean(2 * ns), pooledmean(g.npackglobal);
  int nsweep = 3000, nmh = 3;
  double rate3 = -1, rate4 = -1;
  burn(&nsweep, &nmh, &rate3, &rate4, etamean.data(), chains.data(), scale3.data(),
       scale4.data(), acc3.data(), acc4.data(), try3.data(), try4.data(), pooledmean.data());
  double mbar[2] = {0, 0}, second[3] = {0, 0, 0}, zscore = 0;
  for (double id : ref["subjects"]) {
    const int s = EngineSubject(id);
    const Posterior p = Exact((int)id);
    EXPECT_NEAR(etamean[2 * (s - 1)], p.m[0], 0.1 * std::sqrt(p.v11)) << id;
    EXPECT_NEAR(etamean[2 * (s - 1) + 1], p.m[1], 0.1 * std::sqrt(p.v22)) << id;
    mbar[0] += p.m[0] / ns;
    mbar[1] += p.m[1] / ns;
    second[0] += (p.v11 + p.m[0] * p.m[0]) / ns;
    second[1] += (p.v12 + p.m[0] * p.m[1]) / ns;
    second[2] += (p.v22 + p.m[1] * p.m[1]) / ns;
    zscore += p.zscore;
  }
  const double w11 = second[0] - mbar[0] * mbar[0], w12 = second[1] - mbar[0] * mbar[1],
               w22 = second[2] - mbar[1] * mbar[1];
  EXPECT_NEAR(pooledmean[0], mbar[0], 0.5);
  EXPECT_NEAR(pooledmean[1], mbar[1], 0.1);
  EXPECT_NEAR(g.omegasubnew(1, 1), w11, 0.03 * w11);
  EXPECT_NEAR(g.omegasubnew(2, 2), w22, 0.03 * w22);
  EXPECT_NEAR(g.omegasubnew(2, 1), w12, 0.03 * std::sqrt(w11 * w22));
  EXPECT_DOUBLE_EQ(g.omegasubnew(1, 2), g.omegasubnew(2, 1));
  EXPECT_NEAR(saemenginevariables.zsummer, zscore / g.nobstotal, 0.01);
  for (int i = 1; i <= g.ntheta; ++i) EXPECT_EQ(g.theta(i), theta[i - 1]);
  EXPECT_EQ(g.omega(2, 1), omega12);
  EXPECT_EQ(g.sigmasq, sigmasq);
}

}  // namespace
