// WRES, CWRES and IWRES of theoph and the epsilon shrinkage against the
// independent computation of reference.R (closed-form predictions, analytic
// derivatives, modes found by R's own optimiser):
// - in this process at nlme's estimates with R's modes as the subjects'
//   random effects, at full precision;
// - from the executable's text report after an evaluation-only run at the
//   model's initial values, where the engine finds the modes itself.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/ConditionalWork.h"
#include "tests/models/FinalResidualsRun.h"

using namespace refmodel;

namespace {

GlobalVariables& g = global_variables;

class FinalResidualsTheoph : public GaussianEngineAtReference {
 protected:
  // The residual step with the Lindstrom-Bates engine's linearisation at
  // reference.R's modes of `prefix`.
  ResidualColumns Run(const std::string& prefix, std::string* log) {
    g.idengine = 3;
    return RunFinalResiduals(ref, prefix, log);
  }
};

// The IWRES are exact up to the integration (the modes are R's); WRES and
// CWRES carry the error of the engine's central-difference Jacobian (a
// relative step of 0.002 of omega's standard deviation). The shrinkage is
// R's 1 - sd(IWRES).
TEST_F(FinalResidualsTheoph, MatchTheReferenceAtTheFit) {
  std::string log;
  const ResidualColumns r = Run("res_", &log);
  ASSERT_EQ(g.nobstotal, 132);
  EXPECT_LT(MaxDiff(r.iwres, ref["res_iwres"]), 1e-8);
  EXPECT_LT(MaxDiff(r.wres, ref["res_wres"]), 1e-5);
  EXPECT_LT(MaxDiff(r.cwres, ref["res_cwres"]), 1e-5);
  EXPECT_NEAR(g.eps_shrink, ref.One("res_eps_shrink"), 1e-8);
  // One residual-error parameter: one line and no warning.
  const std::string key = "  Epsilon shrinkage for CEps = ";
  const std::size_t at = log.find(key);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NEAR(std::stod(log.substr(at + key.size())), g.eps_shrink, 5e-7);
  EXPECT_EQ(log.find(key, at + 1), std::string::npos);
  EXPECT_EQ(log.find("Warning: only the epsilon shrinkage"), std::string::npos);
}

// The subject-model runs per subject of the residual step at R's modes, or
// with every random effect at zero (a fit stopped in its start-up).
double RunsPerSubject(const Reference& ref, bool atZero) {
  const long long before = conditionalmodelruns;
  std::string log;
  if (!atZero) {
    RunFinalResiduals(ref, "res_", &log);
  } else {
    for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.0;
    FinalResidualsInScratch();
  }
  return double(conditionalmodelruns - before) / g.nsub;
}

// Each subject's model runs once at its own random effects: the observation
// count, the IWRES and the base of the expansion about those random effects
// share that run. The expansion about zero adds its base and two runs per
// random effect (one for the first-order engine's forward differences), the
// one about the subject's random effects its differences alone: 2 + 4 ne
// runs per subject, 2 + 2 ne for the first-order engine (ne = 2 here). With
// every random effect at zero the one expansion is based on that run:
// 1 + 2 ne, 1 + ne. Before, the count and the IWRES had a run each and both
// expansions ran their base.
TEST_F(FinalResidualsTheoph, RunsEachSubjectOnceAtItsRandomEffects) {
  const struct {
    int engine;
    double runs, runsAtZero;
  } cases[] = {{3, 10, 5}, {5, 10, 5}, {1, 10, 5}, {4, 6, 3}};
  for (const auto& c : cases) {
    g.idengine = c.engine;
    EXPECT_EQ(RunsPerSubject(ref, false), c.runs) << "engine " << c.engine;
    EXPECT_EQ(RunsPerSubject(ref, true), c.runsAtZero) << "engine " << c.engine;
  }
}

// A subject whose run reports more observations than the step was sized for
// (theoph's subjects have 11; the step is told 5) ends the step with its
// message, and the runs record nothing past the room they were given.
TEST_F(FinalResidualsTheoph, MoreObservationsThanSizedForAreRefusedWithinTheArrays) {
  ConditionalWork& w = conditionalwork;
  const int nobsmax = g.nobsmax;
  w.Fit(nobsmax, g.leneta, g.nsub);  // room for 11; a later Fit never shrinks it
  ASSERT_GE(w.x.size(), 11u);
  std::fill(w.x.begin(), w.x.end(), -7.0);
  std::fill(w.ypred.begin(), w.ypred.end(), -7.0);
  g.nobsmax = 5;
  g.idengine = 3;
  std::string log;
  testing::internal::CaptureStderr();
  RunFinalResiduals(ref, "res_", &log);
  const std::string err = testing::internal::GetCapturedStderr();
  g.nobsmax = nobsmax;
  EXPECT_NE(err.find("more than the"), std::string::npos) << err;
  EXPECT_NE(err.find("residuals not computed"), std::string::npos) << err;
  for (std::size_t j = 5; j < w.x.size(); ++j) {
    EXPECT_EQ(w.x[j], -7.0) << j;
    EXPECT_EQ(w.ypred[j], -7.0) << j;
  }
  EXPECT_EQ(g.eps_shrink, -1000000.0);
}

// The expansion about a subject's random effects built from a prediction run
// made before it (modlinzfrom) is modlinz's own, bit for bit: the whitened
// residuals, the marginal variances, the Jacobian and the stored predictions,
// for central (engine 3) and forward (engine 4) differences.
TEST_F(FinalResidualsTheoph, ExpansionFromAKeptRunIsModlinzsOwn) {
  ConditionalWork& w = conditionalwork;
  for (int engine : {3, 4}) {
    g.idengine = engine;
    std::string log;
    RunFinalResiduals(ref, "res_", &log);
    for (int s = 1; s <= g.nsub; ++s) {
      const int i0 = g.newsub(s), n = g.newsub(s + 1) - i0;
      g.izub = s;
      g.nobs = n;
      g.wresvec.create("wresvec", n);
      g.covycorr.create("covycorr", n);
      int zero = 0, one = 1;
      modlinz(&zero, &one);
      std::vector<double> own;
      for (int j = 1; j <= n; ++j) own.insert(own.end(), {g.wresvec(j), g.covycorr(j)});
      for (int j = 0; j < n; ++j) {
        own.push_back(g.predvalue(i0 + j));
        for (int k = 1; k <= g.leneta; ++k) own.push_back(g.modeljacob(k, i0 + j));
      }
      // The run at the subject's random effects (modlinz left its last
      // difference point with the model).
      for (int k = 1; k <= g.leneta; ++k) g.eta(k) = g.etatable(k, s);
      seteta_(g.eta.data());
      int m = 0;
      ASSERT_TRUE(ConditionalPredict(w.ypred.data(), w.yobs.data(), w.varfun.data(), &m));
      ASSERT_EQ(m, n);
      const std::vector<double> y(w.ypred.begin(), w.ypred.begin() + n),
          o(w.yobs.begin(), w.yobs.begin() + n), v(w.varfun.begin(), w.varfun.begin() + n);
      for (int j = 1; j <= n; ++j) g.wresvec(j) = g.covycorr(j) = 0.0;
      modlinzfrom(&zero, &one, y.data(), o.data(), v.data(), n);
      std::vector<double> kept;
      for (int j = 1; j <= n; ++j) kept.insert(kept.end(), {g.wresvec(j), g.covycorr(j)});
      for (int j = 0; j < n; ++j) {
        kept.push_back(g.predvalue(i0 + j));
        for (int k = 1; k <= g.leneta; ++k) kept.push_back(g.modeljacob(k, i0 + j));
      }
      g.wresvec.release("wresvec");
      g.covycorr.release("covycorr");
      ASSERT_EQ(own.size(), kept.size());
      EXPECT_EQ(std::memcmp(own.data(), kept.data(), own.size() * sizeof(double)), 0)
          << "engine " << engine << " subject " << s;
    }
  }
}

// The random effects of the dump file, subject by subject.
std::vector<double> DumpRandomEffects(const std::string& dump) {
  const std::size_t at = dump.find("\"Subject\" = matrix(");
  if (at == std::string::npos) return {};
  const std::size_t values = dump.find("as.numeric(c(", at);
  return DumpNumbersFrom(dump, values == std::string::npos ? values : values + 13);
}

// An evaluation-only run at the model's initial values (those of
// start_res_theta and start_res_omega_diag): the report prints six
// significant digits, so a residual above 1 is shown to 5e-6. WRES do not
// depend on the modes and CWRES only to second order; IWRES move with the
// engine's modes, which its minimiser stops within 1e-5 of R's (a relative
// gradient tolerance of about 2e-5): up to 2e-5 in IWRES.
TEST(FinalResidualsTheophRun, EvaluationRunMatchesTheReference) {
  Reference ref;
  ASSERT_EQ(ref["start_res_theta"], (std::vector<double>{-2.5, 0.5, -3, 1}));
  ASSERT_EQ(ref["start_res_omega_diag"], (std::vector<double>{0.1, 0.1}));
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 0 /xstderr 0");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = ReadAll(dir.Path("out.txt"));
  const std::vector<double> modes = DumpRandomEffects(ReadAll(dir.Path("dmp.txt")));
  ASSERT_EQ(modes.size(), 24u);
  std::vector<double> expected;
  for (int id = 1; id <= 12; ++id)
    for (double m : ref["start_res_mode_" + std::to_string(id)]) expected.push_back(m);
  std::vector<double> engineModes;
  for (int id = 0; id < 12; ++id)
    for (int k = 0; k < 2; ++k) engineModes.push_back(modes[(std::size_t)(id + 12 * k)]);
  EXPECT_LT(MaxDiff(engineModes, expected), 1e-5);
  EXPECT_LT(MaxDiff(ReportColumn(report, "WRES"), ref["start_res_wres"]), 1e-5);
  EXPECT_LT(MaxDiff(ReportColumn(report, "CWRES"), ref["start_res_cwres"]), 1e-5);
  EXPECT_LT(MaxDiff(ReportColumn(report, "IWRES"), ref["start_res_iwres"]), 3e-5);
  const std::size_t at = report.find("EpsShrinkage =");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(report.substr(at + 14)), ref.One("start_res_eps_shrink"), 1e-5);
}

}  // namespace
