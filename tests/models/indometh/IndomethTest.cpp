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

// Method 3 under the default iteration limit reaches the optimum of its
// objective (nlme's fit is 0.125 above it in -2LL), although its linearised
// iterations go uphill and then give up: -2LL within 0.01, the thetas within
// 1 %, omega within 3 %. The result is never above a point the engine
// visited (every iteration's start), the run converges without a warning,
// and "LLbysub.dat" adds up to the result.
TEST(IndomethFits, LindstromBatesReachesTheOptimumOfItsObjective) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3");
  const EngineFit fit = ParseEngineFit(run.out, "best FOCELogLike, ELS=");
  ASSERT_TRUE(fit.found) << run.out << run.err;
  ExpectAtOptimum(ref, "lb_", 2 * fit.minusll, fit.packed, fit.exitcode, 0.01, 0.01, 0.03);
  EXPECT_EQ(run.err.find("Warning:"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("objective rose after the theta step:"), std::string::npos);
  const std::vector<double> starts = AllAfter(run.out, "Start of iteration LB objective value=");
  ASSERT_GE(starts.size(), 3u);
  EXPECT_LE(fit.minusll, *std::min_element(starts.begin(), starts.end()) + 1e-9);
  int records = 0;
  EXPECT_NEAR(LLbySubSum(dir.Path("LLbysub.dat"), &records), fit.minusll, 6 * 5e-7);
  EXPECT_EQ(records, 6);
}

// Method 4 reaches the maximum of the first-order likelihood, method 5 the
// optima of FOCE-ELS (the same objective as method 3's) and of the Laplace
// approximation: each -2LL within 0.01, the thetas within 1 %, omega
// within 3 %.
TEST(IndomethFits, FirstOrderAndLaplacianMethodsReachTheirOptima) {
  Reference ref;
  {
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, "/m 4 /n 100");
    const EngineFit fit = ParseEngineFit(run.out, "best FO -LL, ELS=");
    ASSERT_TRUE(fit.found) << run.out << run.err;
    ExpectAtOptimum(ref, "fo_", 2 * fit.minusll, fit.packed, fit.exitcode, 0.01, 0.01, 0.03);
  }
  ExpectRunAtOptimum(ref, "/m 5 /n 100", "lb_", 0.01, 0.01, 0.03);
  ExpectRunAtOptimum(ref, "/m 5 /n 100 /xfocehess 0", "laplace_", 0.01, 0.01, 0.03);
}

}  // namespace
