// theoph with the covariance of its random effects frozen at 0.03 by its
// initial omega, outside the diagonal structure it estimates: every method
// holds it there, on theoph's data and on this folder's own study. Before,
// methods 3 and 5 (and 2, 4 and SAEM) held an element of omega's Cholesky
// factor instead (0.03 / sqrt(0.1) = 0.0949), so the covariance followed the
// variances it multiplies and ended near 0.02.
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

const std::string kTheoph = TARVEX_SOURCE_DIR "/tests/models/theoph";

// The dump's omega, column by column.
std::vector<double> DumpOmega(const std::string& dump) {
  const std::size_t omega = dump.find("\"omega\" = matrix(");
  if (omega == std::string::npos) return {};
  return DumpNumbersFrom(dump, dump.find("as.numeric(c(", omega) + 13);
}

// The dump's fixed effects in model order.
std::vector<double> DumpThetas(const std::string& dump) {
  std::vector<double> theta;
  for (const char* name : {"tvlKe", "tvlKa", "tvlCl", "CEps"}) {
    const std::string key = std::string("\"") + name + "\" = ";
    const std::size_t at = dump.find(key);
    theta.push_back(at == std::string::npos ? NAN : std::stod(dump.substr(at + key.size())));
  }
  return theta;
}

TEST(FrozenOmega, EveryMethodHoldsTheFrozenCovariance) {
  const char* const methods[] = {"/m 1 /n 10", "/m 2 /n 10", "/m 3 /n 10", "/m 4 /n 10",
                                 "/m 5 /n 10", "/m 5 /xfocehess 0 /n 10", "/m 7 /n 20"};
  for (const char* options : methods) {
    SCOPED_TRACE(options);
    datatest::TempDir dir;
    const ExeRun r = RunModelExe(dir, options, kTheoph);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" omega frozen at           2           1"), std::string::npos);
    const std::vector<double> omega = DumpOmega(ReadAll(dir.Path("dmp.txt")));
    ASSERT_EQ(omega.size(), 4u);
    EXPECT_NEAR(omega[1], 0.03, 1e-12);
    EXPECT_NEAR(omega[2], 0.03, 1e-12);
    // The variances were estimated (from 0.1).
    EXPECT_GT(std::fabs(omega[0] - 0.1), 0.01);
  }
}

// Its standard error is 0 (not estimated); the variances have theirs.
TEST(FrozenOmega, TheFrozenCovarianceHasNoStandardError) {
  datatest::TempDir dir;
  const ExeRun r = RunModelExe(dir, "/m 3 /n 10 /xstderr 1", kTheoph);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = ReadAll(dir.Path("out.txt"));
  const std::size_t se = report.find("\nstdOmega5 ");
  ASSERT_NE(se, std::string::npos) << report;
  std::istringstream rows(report.substr(report.find('\n', se + 1) + 1));
  double s11 = 0, s21 = -1, s22 = 0;
  rows >> s11 >> s21 >> s22;
  EXPECT_GT(s11, 0.0);
  EXPECT_EQ(s21, 0.0);
  EXPECT_GT(s22, 0.0);
}

// The sampling EM methods on theophfrozen's own study (30 subjects whose
// covariance of nlKa and nlCl is -0.02; the model holds it at 0.03) reach
// the maximum of the exact likelihood with the covariance held, which
// reference.R finds by quadrature: omega's variances 0.1060 and 0.0940.
// Before, their M step wrote 0.03 over the moments of the free update, and
// methods 1 and 7 ended at 0.088 and 0.083 (17 % and 12 % low), near the
// maximum with the covariance held at 0 instead (0.089, 0.081). Their
// sampling noise here is below 0.5 % in the variances (iteration limits
// from 30 to 200, Monte-Carlo samples or 1000 quasi-random ones) and 0.01
// in the thetas.
TEST(HeldOptimum, SamplingMethodsReachTheMaximumWithTheCovarianceHeld) {
  const Reference ref;
  const std::vector<double>& variances = ref["omega_diag"];
  const std::vector<double>& theta = ref["theta"];
  ASSERT_EQ(variances.size(), 2u);
  ASSERT_EQ(theta.size(), 4u);
  for (const char* options : {"/m 1 /n 30", "/m 7 /n 30"}) {
    SCOPED_TRACE(options);
    datatest::TempDir dir;
    const ExeRun r = RunModelExe(dir, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dump = ReadAll(dir.Path("dmp.txt"));
    const std::vector<double> omega = DumpOmega(dump);
    ASSERT_EQ(omega.size(), 4u);
    EXPECT_NEAR(omega[1], ref.One("omega_cov"), 1e-12);
    EXPECT_NEAR(omega[0], variances[0], 0.02 * variances[0]);
    EXPECT_NEAR(omega[3], variances[1], 0.02 * variances[1]);
    const std::vector<double> fitted = DumpThetas(dump);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fitted[k], theta[k], 0.015) << k;
    EXPECT_NEAR(fitted[3], theta[3], 0.02 * theta[3]);
  }
}

}  // namespace
