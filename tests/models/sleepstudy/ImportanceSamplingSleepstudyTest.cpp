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
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

namespace {

// Days of each subject, in the order of the data.
std::map<int, std::vector<double>> DaysBySubject() {
  std::map<int, std::vector<double>> days;
  std::ifstream in(ModelFile("data.csv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    int id = 0;
    double day = 0, reaction = 0;
    if (std::sscanf(line.c_str(), "%d , %lf , %lf", &id, &day, &reaction) == 3)
      days[id].push_back(day);
  }
  return days;
}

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
  // The posterior covariance of subject id: (Z'Z / sigma^2 + omega^-1)^-1.
  void PosteriorFactor(int id, double factor[3]) {
    const GlobalVariables& g = global_variables;
    const double s2 = g.sigmasq;
    const double o11 = g.omega(1, 1), o12 = g.omega(2, 1), o22 = g.omega(2, 2);
    const double od = o11 * o22 - o12 * o12;
    double p11 = o22 / od, p12 = -o12 / od, p22 = o11 / od;
    for (double t : days[id]) {
      p11 += 1 / s2;
      p12 += t / s2;
      p22 += t * t / s2;
    }
    const double pd = p11 * p22 - p12 * p12;
    const double v11 = p22 / pd, v12 = -p12 / pd, v22 = p11 / pd;
    factor[0] = std::sqrt(v11);
    factor[1] = v12 / factor[0];
    factor[2] = std::sqrt(v22 - factor[1] * factor[1]);
  }
  std::map<int, std::vector<double>> days = DaysBySubject();
};

TEST_F(ImportanceSamplingSleepstudy, MarginalLikelihoodOfEverySubject) {
  GlobalVariables& g = global_variables;
  const std::vector<double>& ids = ref["subjects"];
  ASSERT_EQ(ids.size(), 18u);
  const double widen = std::pow(g.accratio, -0.5);
  double total = 0;
  for (double id : ids) {
    const std::string key = std::to_string((int)id);
    ASSERT_EQ(days[(int)id].size(), 10u);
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
