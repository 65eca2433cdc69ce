// The reference model indometh on R's Indometh data (a biexponential curve,
// random effects on A1 and lrc2): the data set as read, and the fits of
// methods 3, 4 and 5 against the optima of their objectives, which
// reference.R finds by direct optimisation. On these data the linearised
// (Lindstrom-Bates) iterations alone do not close their gap: their theta
// steps overshoot to points where the objective is higher than where they
// started.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/EngineFitOutput.h"
#include "tests/models/LaplacianRunSupport.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

TEST(Indometh, DataSetReadsAsSixSubjectsWith66Observations) {
  LoadedData::Get();
  EXPECT_EQ(nSubjectRecords, 6);
  EXPECT_EQ(TotalObservations(), 66);
}

// Every number printed after key.
std::vector<double> AllAfter(const std::string& text, const std::string& key) {
  std::vector<double> values;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    values.push_back(std::strtod(text.c_str() + at + key.size(), nullptr));
  return values;
}

// Method 3 reaches the optimum of its objective (-2LL within 0.01, nlme's
// fit is 0.125 above it), although its linearised iterations go uphill and
// then give up; the result is never above a point the engine visited (every
// iteration's start), and the run converges (exit code 1 to 3).
TEST(IndomethFits, LindstromBatesReachesTheOptimumOfItsObjective) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 100");
  const EngineFit fit = ParseEngineFit(run.out, "best FOCELogLike, ELS=");
  ASSERT_TRUE(fit.found) << run.out << run.err;
  ASSERT_EQ(fit.packed.size(), 7u);
  EXPECT_NEAR(2 * fit.minusll, ref.One("lb_minus2ll"), 0.01);
  EXPECT_GE(fit.exitcode, 1);
  EXPECT_LE(fit.exitcode, 3);
  const std::vector<double>& theta = ref["lb_theta"];
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(fit.packed[i], theta[i], 0.01 * std::fabs(theta[i])) << i;
  const std::vector<double>& omega = ref["lb_omega_diag"];
  for (int k = 0; k < 2; ++k)
    EXPECT_NEAR(fit.packed[5 + k] * fit.packed[5 + k], omega[k], 0.03 * omega[k]) << k;
  const std::vector<double> starts = AllAfter(run.out, "Start of iteration LB objective value=");
  ASSERT_GE(starts.size(), 3u);
  EXPECT_NE(run.out.find("objective rose after the theta step:"), std::string::npos);
  EXPECT_LE(fit.minusll, *std::min_element(starts.begin(), starts.end()) + 1e-9);
  int records = 0;
  EXPECT_NEAR(LLbySubSum(dir.Path("LLbysub.dat"), &records), fit.minusll, 6 * 5e-7);
  EXPECT_EQ(records, 6);
}

// Method 4 reaches the maximum of the first-order likelihood; method 5 the
// optima of FOCE-ELS (the same objective as method 3's) and of the Laplace
// approximation.
TEST(IndomethFits, FirstOrderAndLaplacianMethodsReachTheirOptima) {
  Reference ref;
  {
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, "/m 4 /n 100");
    const EngineFit fit = ParseEngineFit(run.out, "best FO -LL, ELS=");
    ASSERT_TRUE(fit.found) << run.out << run.err;
    EXPECT_NEAR(2 * fit.minusll, ref.One("fo_minus2ll"), 0.01);
    EXPECT_GE(fit.exitcode, 1);
  }
  struct Case {
    const char* arguments;
    const char* prefix;
  };
  for (const Case& c : {Case{"/m 5 /n 100", "lb_"}, Case{"/m 5 /n 100 /xfocehess 0", "laplace_"}}) {
    SCOPED_TRACE(c.arguments);
    datatest::TempDir dir;
    const EngineRunResult r = RunEngine(dir, c.arguments);
    ASSERT_EQ(r.packed.size(), 7u) << r.run.out << r.run.err;
    const std::string p = c.prefix;
    EXPECT_NEAR(r.minus2ll, ref.One(p + "minus2ll"), 0.01);
    const std::vector<double>& theta = ref[p + "theta"];
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(r.packed[i], theta[i], 0.01 * std::fabs(theta[i])) << i;
    EXPECT_GE(r.exitcode, 1);
    EXPECT_LE(r.exitcode, 3);
  }
}

}  // namespace
