// The importance-sampling integration and the presampling of every
// sleepstudy subject through the model, at lme4's maximum-likelihood fit:
// the model is linear in its random effects, so each subject's marginal
// log-likelihood is known exactly (reference.R: log N(y; X beta, Z omega Z'
// + sigma^2 I)), and so is its posterior.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/EngineServices.h"
#include "bench/EngineRunSetup.h"
#include "engine/Sobol.h"
#include "engines/sampling/ImportanceSampling.h"
#include "driver/ModelException.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "tests/models/EngineAtReference.h"
#include "tests/models/sleepstudy/SleepstudyPosterior.h"

using namespace refmodel;

namespace {

class ImportanceSamplingSleepstudy : public GaussianEngineAtReference {
 protected:
  void SetUp() override {
    GaussianEngineAtReference::SetUp();
    GlobalVariables& g = global_variables;
    if (!g.xmusub.created()) {
      g.xmusub.create("xmusub", g.hessiandimension);
      g.xmusubnew.create("xmusubnew", g.hessiandimension);
    }
    if (!zudodlocalvariables.choleskyfactor.created())
      zudodlocalvariables.choleskyfactor.create("choleskyfactor", 2, 2, g.nsub);
    g.numprocs = 1;
    g.iflagmcpem = 0;
    g.impsampdof = 0;
    g.accratio = 0.5;
    enginesetup::StartSobol(2);
  }
  // The Cholesky factor of subject id's posterior covariance.
  void PosteriorFactor(int id, double factor[3]) {
    const SleepstudyPosterior p = ExactPosterior(subjects.at(id));
    factor[0] = std::sqrt(p.v11);
    factor[1] = p.v12 / factor[0];
    factor[2] = std::sqrt(p.v22 - factor[1] * factor[1]);
  }
  std::map<int, SleepstudySubject> subjects = SleepstudySubjects();
};

TEST_F(ImportanceSamplingSleepstudy, MarginalLikelihoodOfEverySubject) {
  GlobalVariables& g = global_variables;
  const std::vector<double>& ids = ref["subjects"];
  ASSERT_EQ(ids.size(), 18u);
  const double widen = std::pow(g.accratio, -0.5);
  double total = 0;
  for (double id : ids) {
    const std::string key = std::to_string((int)id);
    ASSERT_EQ(subjects[(int)id].days.size(), 10u);
    int isub = EngineSubject(id), N = 3000;
    const std::vector<double>& mode = ref["eta_" + key];
    double factor[3];
    PosteriorFactor((int)id, factor);
    g.xmusub(1) = mode[0];
    g.xmusub(2) = mode[1];
    g.omegacholsub(1, 1) = widen * factor[0];
    g.omegacholsub(2, 1) = widen * factor[1];
    g.omegacholsub(2, 2) = widen * factor[2];
    g.omegacholsub(1, 2) = 0;
    std::vector<double> samples(2 * N), weights(N);
    double ll = NAN;
    fgintegrate(&isub, &N, samples.data(), weights.data(), &ll);
    const double exact = ref.One("subject_marginal_ll_" + key);
    EXPECT_NEAR(ll, exact, 1.5e-3) << key;
    total += ll;
    // The posterior mean is the conditional mode of this linear model.
    EXPECT_NEAR(g.xmusubnew(1), mode[0], 0.05 * factor[0]) << key;
    EXPECT_NEAR(g.xmusubnew(2), mode[1], 0.05 * factor[2]) << key;
    EXPECT_NEAR(std::sqrt(g.omegasubnew(1, 1)), factor[0], 0.03 * factor[0]) << key;
    // The residual statistic: near 1 per observation at the fit.
    EXPECT_GT(g.wtsumzscore, 0.1) << key;
    EXPECT_LT(g.wtsumzscore, 5) << key;
  }
  EXPECT_NEAR(total, ref.One("loglik"), 0.02);
}

TEST_F(ImportanceSamplingSleepstudy, PresamplingFromThePopulation) {
  GlobalVariables& g = global_variables;
  const int N = 3000;
  g.npresample = N;
  std::vector<double> points(2 * N), vectors(2 * N);
  double quasi[40];
  for (int k = 0; k < N; ++k) {
    gosobl(quasi);
    points[(std::size_t)(2 * k)] = quasi[0];
    points[(std::size_t)(2 * k + 1)] = quasi[1];
  }
  for (double id : ref["subjects"]) {
    const std::string key = std::to_string((int)id);
    int isub = EngineSubject(id);
    double ll = NAN;
    fgpresampledir2(&isub, points.data(), vectors.data(), &ll);
    EXPECT_NEAR(ll, ref.One("subject_marginal_ll_" + key), 0.05) << key;
    double factor[3];
    PosteriorFactor((int)id, factor);
    const EngineArray<double>& c = zudodlocalvariables.choleskyfactor;
    EXPECT_NEAR(c(1, 1, isub), factor[0], 0.1 * factor[0]) << key;
    EXPECT_NEAR(c(2, 2, isub), factor[2], 0.1 * factor[2]) << key;
    // The starting random effects lie near the mode, in the units of the
    // posterior spread.
    const std::vector<double>& mode = ref["eta_" + key];
    EXPECT_NEAR(g.etatable(1, isub), mode[0], 3 * factor[0]) << key;
    EXPECT_EQ(g.xmusub(1), 0);
  }
  std::remove("fort.31");
}

}  // namespace

// The final likelihood of the stochastic approximation engine, fgintll,
// with the exact posterior as its envelope: every draw has the same weight
// and the estimate is the exact marginal likelihood (the independent number
// of reference.R) whatever the draws; with one draw, the weight is 1.
TEST_F(ImportanceSamplingSleepstudy, SaemLikelihoodWithTheExactPosterior) {
  GlobalVariables& g = global_variables;
  g.nsampset = 600;
  SaemStartImportancePoints();
  for (double id : ref["subjects"]) {
    const std::string key = std::to_string((int)id);
    int isub = EngineSubject(id), N = 500, one = 1;
    const std::vector<double>& mode = ref["eta_" + key];
    double factor[3];
    PosteriorFactor((int)id, factor);
    g.xmusub(1) = mode[0];
    g.xmusub(2) = mode[1];
    g.omegacholsub(1, 1) = factor[0];
    g.omegacholsub(2, 1) = factor[1];
    g.omegacholsub(2, 2) = factor[2];
    g.omegacholsub(1, 2) = 0;
    std::vector<double> samples(2 * N), weights(N);
    double ll = NAN;
    fgintll(&isub, &N, samples.data(), weights.data(), &ll);
    EXPECT_NEAR(ll, ref.One("subject_marginal_ll_" + key), 1e-7) << key;
    for (int k = 0; k < N; ++k) ASSERT_NEAR(weights[k], 1.0 / N, 1e-9) << key;
    EXPECT_NEAR(g.xmusubnew(1), mode[0], 0.2 * factor[0]) << key;
    fgintll(&isub, &one, samples.data(), weights.data(), &ll);
    EXPECT_EQ(weights[0], 1.0);
    EXPECT_NEAR(ll, ref.One("subject_marginal_ll_" + key), 1e-7) << key;
  }
}

// The kernels of the chains: the step scale grows by the single-precision
// factor 1.2 after 50 tries with more than 20 acceptances (a step too small
// to be refused) and shrinks by 0.8 with fewer (a step too large to be
// taken), the counters start again, and a refused proposal leaves the state
// and its objective as they were. The one-at-a-time kernel counts a try per
// random effect.
TEST_F(ImportanceSamplingSleepstudy, SaemKernelsAdaptTheirSteps) {
  GlobalVariables& g = global_variables;
  const int ns = g.nsub;
  std::vector<double> chains(2 * ns), scale3(ns), scale4(ns);
  std::vector<int> acc3(ns), acc4(ns), try3(ns), try4(ns);
  const int isub = EngineSubject(ref["subjects"][0]);
  const std::vector<double>& mode = ref["eta_" + std::to_string((int)ref["subjects"][0])];
  g.etatable(1, isub) = mode[0];
  g.etatable(2, isub) = mode[1];
  initmcmc(chains.data(), scale3.data(), scale4.data(), acc3.data(), acc4.data(), try3.data(),
           try4.data());
  EXPECT_EQ(scale3[isub - 1], 0.15);
  EXPECT_EQ(scale4[isub - 1], 0.75);
  double* x = &chains[2 * (isub - 1)];
  EXPECT_EQ(x[0], mode[0]);
  g.izub = isub;
  int s0 = isub - 1;
  setisub_(&s0);
  double f = g.blupllsub(isub);
  EXPECT_NEAR(f, SaemObjective(x), 1e-12);

  int nmh = 50, ntry = 0, iaccept = 0;
  scale3[isub - 1] = 1e-9;
  getsamp3(x, &f, &nmh, &ntry, &iaccept, scale3.data(), acc3.data(), try3.data());
  EXPECT_EQ(ntry, 50);
  EXPECT_GT(iaccept, 20);
  EXPECT_EQ(scale3[isub - 1], 1e-9 * 1.2000000476837158);
  EXPECT_EQ(acc3[isub - 1], 0);
  EXPECT_EQ(try3[isub - 1], 0);

  const double x0 = x[0], x1 = x[1], f0 = f;
  ntry = iaccept = 0;
  scale3[isub - 1] = 1e9;
  getsamp3(x, &f, &nmh, &ntry, &iaccept, scale3.data(), acc3.data(), try3.data());
  EXPECT_EQ(iaccept, 0);
  EXPECT_EQ(scale3[isub - 1], 1e9 * 0.800000011920929);
  EXPECT_EQ(x[0], x0);
  EXPECT_EQ(x[1], x1);
  EXPECT_EQ(f, f0);

  int one = 1;
  ntry = iaccept = 0;
  scale4[isub - 1] = 1e9;
  getsamp4(x, &f, &one, &ntry, &iaccept, scale4.data(), acc4.data(), try4.data());
  EXPECT_EQ(ntry, 2);
  EXPECT_EQ(try4[isub - 1], 2);
  EXPECT_EQ(iaccept, 0);
}

// The running moments of the sweep: a weight of 1 gives the state itself and
// a zero covariance; weights 1/k give the mean and the covariance with
// divisor k of the states folded in.
TEST(SaemRunningMoments, IncomegaMatchesTheBatchMoments) {
  const double states[4][2] = {{1, 2}, {3, -1}, {0.5, 0.25}, {-2, 4}};
  double mean[2] = {7, 7}, cov[4] = {9, 9, 9, 9};
  int n = 2, ld = 2;
  double w = 1;
  incomega(const_cast<double*>(states[0]), &n, &w, cov, &ld, mean);
  EXPECT_EQ(mean[0], 1);
  EXPECT_EQ(mean[1], 2);
  for (double c : cov) EXPECT_NEAR(c, 0, 1e-12);
  for (int k = 2; k <= 4; ++k) {
    w = 1.0 / k;
    incomega(const_cast<double*>(states[k - 1]), &n, &w, cov, &ld, mean);
  }
  double m[2] = {0, 0}, c[4] = {0, 0, 0, 0};
  for (const auto& s : states)
    for (int i = 0; i < 2; ++i) m[i] += s[i] / 4;
  for (const auto& s : states)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) c[i + 2 * j] += (s[i] - m[i]) * (s[j] - m[j]) / 4;
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(mean[i], m[i], 1e-12);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(cov[k], c[k], 1e-12);
}

// The residual-error thetas: the thetas after the random effects' and before
// the last, for a Gaussian model only.
TEST(SaemResidualThetas, GetresfixinfoTable) {
  GlobalVariables& g = global_variables;
  const int keepTheta = g.ntheta, keepEta = g.leneta;
  struct Case {
    int ntheta, leneta, count;
    std::vector<int> list;
  } cases[] = {{3, 2, 0, {0, 0, 0}}, {5, 2, 2, {3, 4, 0, 0, 0}}, {2, 2, 0, {0, 0}}};
  ASSERT_EQ(allowgaussianfit_(), 1);
  for (const Case& c : cases) {
    g.ntheta = c.ntheta;
    g.leneta = c.leneta;
    std::vector<int> list(c.ntheta, -1);
    int count = -1;
    getresfixinfo(&count, list.data());
    EXPECT_EQ(count, c.count) << c.ntheta;
    EXPECT_EQ(list, c.list) << c.ntheta;
  }
  g.ntheta = keepTheta;
  g.leneta = keepEta;
}

// A model with more random effects than the kernels take is refused at the
// engine's start, with the reason in the engine log, before anything is
// sized or sampled.
TEST_F(ImportanceSamplingSleepstudy, SaemRefusesTooManyRandomEffects) {
  GlobalVariables& g = global_variables;
  int maxiter = 1, nth = g.ntheta, neta = SAEM_MAX_ETA + 1, nsubj = g.nsub;
  std::vector<double> theta(nth), omega(4), etaout(2 * nsubj), stderrtable(1);
  SaemRun r;
  r.Set(&maxiter, theta.data(), &nth, omega.data(), &neta, &nsubj, etaout.data(),
        stderrtable.data(), "SAEM");
  std::string message;
  try {
    SaemStartUp(r);
  } catch (CModelException* e) {
    message = e->GetErrorMessage();
    delete e;
  }
  EXPECT_FALSE(message.empty());
  std::ifstream log("tarvex7engine.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("The SAEM engine takes at most 70 random effects; the model has 71"),
            std::string::npos)
      << text.str();
  EXPECT_TRUE(r.samplemcmc2.empty());
}
