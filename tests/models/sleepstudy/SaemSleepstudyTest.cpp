// The stochastic approximation EM engine (method 8) on sleepstudy, a linear
// model whose maximum-likelihood fit lme4 gives: the fit of 300 iterations,
// the report and files it leaves, the evaluation-only path, and a subject
// without observations.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "engines/sampling/SaemKernels.h"
#include "tests/models/SaemRunSupport.h"

using namespace refmodel;

namespace {

// The random effects of bluptable.dat (one record per random effect and
// subject, subjects numbered from 1 in data order): etas[subject][effect].
std::vector<std::vector<double>> BlupTable(const datatest::TempDir& dir, int nsub, int neta) {
  std::istringstream in(ReadAll(dir.Path("bluptable.dat")));
  std::string line;
  std::vector<std::vector<double>> etas(nsub, std::vector<double>(neta, NAN));
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int id = 0, seq = 0;
    double value = 0;
    if (!(fields >> id >> seq >> value)) continue;
    if (id >= 1 && id <= nsub && seq >= 1 && seq <= neta) etas[id - 1][seq - 1] = value;
  }
  return etas;
}

}  // namespace

// 300 iterations reach lme4's optimum: -2LL within 1, the fixed effects
// within 1 %, the omega variances within 10 %, sigma^2 within 3 %. The
// intercept-slope covariance (lme4: 11.06, correlation 0.08) is what the
// algorithm estimates least well: each iteration's value is the covariance
// of 360 correlated chain states (it ranges over about -5 to 28), and the
// average over 300 iterations lies 1.3 to 1.7 above 11.06 on average, with
// a spread of 1.0 over random streams (saem_reference.R emulates the
// algorithm over 60 seeds: 12.7; the engine over 75 streams gave 12.4, and
// 14.4 for its fixed one, the second highest; exact posterior draws in
// place of the chains give 11.7, spread 0.6). So it is checked in
// correlation units (0.05, about 6.8 in covariance), and every estimate
// against the emulation: within 4 of its standard deviations of its mean.
// The report carries the final random effects (the modes at the final
// parameters, close to lme4's), the log claims no convergence test, and a
// second run writes the same bytes.
TEST(SaemSleepstudy, ReachesTheMaximumLikelihoodFit) {
  Reference ref;
  datatest::TempDir dir;
  const SaemRunResult r = RunSaem(dir, "/m 8 /n 300");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  ASSERT_EQ(r.packed.size(), 6u) << r.run.out.substr(r.run.out.size() - 2000);
  EXPECT_NEAR(r.minus2ll, ref.One("minus2ll"), 1.0);
  const std::vector<double>& theta = ref["theta"];
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(r.packed[i], theta[i], 0.01 * std::fabs(theta[i])) << i;
  EXPECT_NEAR(r.packed[2] * r.packed[2], theta[2] * theta[2], 0.03 * theta[2] * theta[2]);
  const double l11 = r.packed[3], l21 = r.packed[4], l22 = r.packed[5];
  const std::vector<double>& omega = ref["omega"];
  const double w11 = l11 * l11, w21 = l11 * l21, w22 = l21 * l21 + l22 * l22;
  EXPECT_NEAR(w11, omega[0], 0.1 * omega[0]);
  EXPECT_NEAR(w22, omega[3], 0.1 * omega[3]);
  EXPECT_NEAR(w21 / std::sqrt(w11 * w22), omega[1] / std::sqrt(omega[0] * omega[3]), 0.05);
  const Reference algorithm("saem_reference.txt");
  const std::vector<double>& mean = algorithm["saem_mh_mean"];
  const std::vector<double>& spread = algorithm["saem_mh_sd"];
  ASSERT_EQ(mean.size(), 6u);
  ASSERT_EQ(spread.size(), 6u);
  const double found[6] = {r.packed[0], r.packed[1], w11, w21, w22, r.packed[2] * r.packed[2]};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(found[i], mean[i], 4 * spread[i]) << i;

  const std::vector<double>& ids = ref["subjects"];
  const std::vector<std::vector<double>> etas = BlupTable(dir, static_cast<int>(ids.size()), 2);
  for (std::size_t s = 0; s < ids.size(); ++s) {
    const std::vector<double>& mode = ref["eta_" + std::to_string(static_cast<int>(ids[s]))];
    for (int k = 0; k < 2; ++k)
      EXPECT_NEAR(etas[s][k], mode[k], 0.1 * std::sqrt(omega[k * 3])) << s << " " << k;
  }
  // The result file reports the engine's final likelihood, not a stale one.
  const std::string result = ReadAll(dir.Path("out.txt"));
  const std::size_t at = result.find("LogLikelihood =");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::strtod(result.c_str() + at + 15, nullptr), -r.minus2ll / 2, 1e-4);
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  EXPECT_EQ(log.find("convergence achieved"), std::string::npos);
  EXPECT_NE(log.find("no convergence test"), std::string::npos);
  // A fit whose iterations settled: return code 1, no warning.
  EXPECT_EQ(r.returnCode, 1);
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(LineCount(dir, "fort.98"), 300);
  EXPECT_EQ(LineCount(dir, "fort.72"), 18);

  datatest::TempDir again;
  const SaemRunResult r2 = RunSaem(again, "/m 8 /n 300");
  ASSERT_EQ(r2.run.status, 0);
  EXPECT_EQ(ReadAll(dir.Path("out.txt")), ReadAll(again.Path("out.txt")));
  EXPECT_EQ(ReadAll(dir.Path("fort.99")), ReadAll(again.Path("fort.99")));
}

// Iteration limit 0: the ten diagnostic passes write their records, then
// the run ends with a report of the likelihood at the parameters it ends
// with, and status 0.
TEST(SaemSleepstudy, EvaluationOnlyRunEndsWithAReport) {
  datatest::TempDir dir;
  const SaemRunResult r = RunSaem(dir, "/m 8 /n 0");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_TRUE(std::isfinite(r.minus2ll));
  EXPECT_NE(ReadAll(dir.Path("out.txt")).find("LogLikelihood ="), std::string::npos);
  // Ten passes: 18 subjects' means and covariance rows, every chain state,
  // every observation's prediction.
  EXPECT_EQ(LineCount(dir, "fort.43"), 10 * 18);
  EXPECT_EQ(LineCount(dir, "fort.41"), 10 * 18 * 2);
  EXPECT_EQ(LineCount(dir, "fort.49"), 10 * 18);
  EXPECT_EQ(LineCount(dir, "fort.70"), 10 * 180);
  const int samples = LineCount(dir, "fort.51");
  EXPECT_GT(samples, 0);
  EXPECT_EQ(samples % (10 * 18), 0);
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  EXPECT_NE(log.find("Evaluation at initial conditions only"), std::string::npos);
  EXPECT_NE(log.find("LL evaluation only mode"), std::string::npos);
}

// SAEM computes no standard errors: asked for them, it says so (on the
// console, and as a warning on the standard error stream, in the engine log
// and in the report), instead of saying that none were asked for.
TEST(SaemSleepstudy, AStandardErrorRequestIsAnsweredThatSaemComputesNone) {
  const std::string warning =
      "Warning: Standard errors: SAEM (method 8) computes none, and /xstderr is ignored "
      "(methods 1 and 3 to 6 compute them).\n";
  for (const char* arguments : {"/m 8 /n 0 /xstderr 1", "/m 8 /n 0"}) {
    SCOPED_TRACE(arguments);
    datatest::TempDir dir;
    const SaemRunResult r = RunSaem(dir, arguments);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const bool asked = std::string(arguments).find("/xstderr") != std::string::npos;
    const std::string report = ReadAll(dir.Path("out.txt"));
    const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
    EXPECT_EQ(r.run.out.find(" Std error computation not requested\n") != std::string::npos,
              !asked) << r.run.out;
    EXPECT_EQ(r.run.out.find(" Std error computation requested, but SAEM computes no standard "
                             "errors\n") != std::string::npos,
              asked);
    EXPECT_EQ(r.run.err.find(warning) != std::string::npos, asked) << r.run.err;
    EXPECT_EQ(log.find(warning) != std::string::npos, asked);
    EXPECT_EQ(report.find("# " + warning) != std::string::npos, asked);
  }
}

// A subject without observations: its chain follows the prior, its
// likelihood is 1 (log 0 within the sampling error), and the fit goes on.
TEST(SaemSleepstudy, SubjectWithoutObservations) {
  datatest::TempDir dir;
  {
    std::ofstream data(dir.Path("data.csv"));
    data << ReadAll(ModelFile("data.csv")) << "400, 0, .\n400, 1, .\n";
  }
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_MODEL_EXE "' /m 8 /n 20 '" +
                              ModelFile("cols.txt") + "' data.csv out.txt >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadAll(dir.Path("stderr.txt"));
  const std::string out = ReadAll(dir.Path("stdout.txt"));
  const std::size_t at = out.rfind("final ll=");
  ASSERT_NE(at, std::string::npos);
  std::istringstream last(out.substr(at + 9));
  int subject = 0;
  double ll = NAN;
  last >> subject >> ll;
  EXPECT_EQ(subject, 19);
  EXPECT_NEAR(ll, 0.0, 0.01);
  const std::size_t total = out.rfind("OPT IMP  -LL=");
  ASSERT_NE(total, std::string::npos);
  EXPECT_NEAR(std::strtod(out.c_str() + total + 13, nullptr), 876.0, 1.0);
}

// Method 9 runs the algorithm of method 8 with the same settings on this
// Gaussian model: the same report, at the maximum-likelihood fit.
TEST(SaemSleepstudy, MethodNineFitsAsMethodEight) {
  Reference ref;
  datatest::TempDir nine, eight;
  const SaemRunResult r = RunSaem(nine, "/m 9 /n 100");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.returnCode, 1);
  EXPECT_NEAR(r.minus2ll, ref.One("minus2ll"), 1.0);
  ASSERT_EQ(r.packed.size(), 6u);
  const std::vector<double>& theta = ref["theta"];
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(r.packed[i], theta[i], 0.01 * std::fabs(theta[i])) << i;
  ASSERT_EQ(RunSaem(eight, "/m 8 /n 100").run.status, 0);
  EXPECT_EQ(ReadAll(nine.Path("out.txt")), ReadAll(eight.Path("out.txt")));
}

// From an omega 10^4 times too small the iterations creep toward the fit
// (-LL 950.08 after 300 of them against the optimum 875.97) and their
// averages cannot be the estimates: the run says so and returns 8.
TEST(SaemSleepstudy, TinyInitialOmegaIsNotTrusted) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the child needs a process that has not read the data";
  Reference ref;
  datatest::TempDir dir;
  const SaemRunResult r = SaemInAChild(dir, {"/m", "8", "/n", "300"}, 300, 1e-4);
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_GT(r.minus2ll, ref.One("minus2ll") + 100);
  EXPECT_EQ(r.returnCode, 8);
  const std::string warning = "Warning: The SAEM estimates cannot be trusted (ReturnCode = 8): ";
  EXPECT_EQ(r.run.err.rfind(warning, 0), 0u) << r.run.err;
  EXPECT_NE(r.run.err.find("the iterations had not settled"), std::string::npos) << r.run.err;
  EXPECT_NE(ReadAll(dir.Path("tarvex7engine.log")).find(warning), std::string::npos);
}

// A model the engine cannot take (here more random effects than its kernels
// hold) ends the run with status 1, the reason on the standard error stream;
// the run is refused at its start, so it leaves no engine log of its own.
static void TooManyRandomEffects(int* maxiter, double* theta0, int* nth, double* omega0, int*,
                          int* nsubj, double* etaout, double* work) {
  int neta = SAEM_MAX_ETA + 1;
  engine7fonm(maxiter, theta0, nth, omega0, &neta, nsubj, etaout, work);
}

TEST(SaemSleepstudy, ModelItCannotFitEndsTheRunWithStatusOne) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the child needs a process that has not read the data";
  datatest::TempDir dir;
  const SaemRunResult r = SaemInAChild(dir, {"/m", "8", "/n", "10"}, 10, 1, TooManyRandomEffects);
  EXPECT_EQ(r.run.status, 1);
  EXPECT_NE(r.run.err.find("Error: Model Exception: "), std::string::npos) << r.run.err;
  EXPECT_NE(r.run.err.find("The SAEM engine takes at most 70"), std::string::npos) << r.run.err;
  EXPECT_FALSE(std::ifstream(dir.Path("tarvex7engine.log")).good());
  EXPECT_FALSE(std::ifstream(dir.Path("out.txt")).good());
}
