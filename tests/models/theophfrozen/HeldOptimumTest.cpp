// The sampling EM methods on theophfrozen's own study (30 subjects whose
// covariance of nlKa and nlCl is -0.02; the model holds it at 0.03) reach
// the maximum of the exact likelihood with the covariance held, which
// reference.R finds by quadrature: omega's variances 0.1058 and 0.0939.
// Before, their M step wrote 0.03 over the moments of the free update, and
// methods 1 and 7 ended at 0.088 and 0.083 (17 % and 12 % low), near the
// maximum with the covariance held at 0 instead.
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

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

// The dump's omega, column by column.
std::vector<double> DumpOmega(const std::string& dump) {
  const std::size_t omega = dump.find("\"omega\" = matrix(");
  if (omega == std::string::npos) return {};
  return DumpNumbersFrom(dump, dump.find("as.numeric(c(", omega) + 13);
}

// Their sampling noise here is below 0.5 % in the variances (iteration
// limits from 30 to 200, Monte-Carlo samples or 1000 quasi-random ones) and
// 0.005 in the thetas; the fault was 12 % and more.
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
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fitted[k], theta[k], 0.01) << k;
    EXPECT_NEAR(fitted[3], theta[3], 0.02 * theta[3]);
  }
}

}  // namespace
