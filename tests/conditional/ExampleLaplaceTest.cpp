// The Laplacian fit (method 5, /xfocehess 0) of the bundled example, an ODE
// model, through the executable of this build. Its objective must be smooth
// enough to minimise: at the run's default ODE tolerances the second
// differences of its random-effect Hessian took the solver's noise for
// curvature, the objective jumped by tenths between points a millionth
// apart, and the fit stopped after six iterations at -LL 1838 (the optimum
// is near 1391) reporting convergence.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace {

using testtext::NumberAfter;
using testtext::ReadAll;

struct LaplaceRun {
  std::string out, err, report;
  double minusll = NAN;  // the final -LL
};

// A Laplacian run of the example with the arguments added, in a folder of
// its own; tvVmax starts at the value given when it is positive.
LaplaceRun RunLaplace(const std::string& arguments, double tvVmax = 0) {
  datatest::TempDir dir;
  std::string extra;
  if (tvVmax > 0) {
    char line[100];
    std::snprintf(line, sizeof line, "tvVmax, , %.17g,\n", tvVmax);
    dir.Write("inits.csv", std::string("## Param, low, init, high\n") + line);
    extra = " /fixef inits.csv";
  }
  const std::string example = TARVEX_SOURCE_DIR "/examples/";
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE "' /m 5 /xfocehess 0 " +
                              arguments + extra + " '" + example + "cols.txt' '" + example +
                              "data.csv' out.txt >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << arguments;
  LaplaceRun r;
  r.out = ReadAll(dir.Path("stdout.txt"));
  r.err = ReadAll(dir.Path("stderr.txt"));
  r.report = ReadAll(dir.Path("out.txt"));
  r.minusll = -NumberAfter(r.out, "TOTLAPLACE = ");
  return r;
}

// At the model's start, tvVmax moved by a millionth at a time: the
// objective's second differences are those of a smooth function (about
// 1e-4 here), where they were tenths.
TEST(ExampleLaplace, ObjectiveIsSmoothAtStepsOfAMillionth) {
  std::vector<double> f;
  for (int k = 0; k < 4; ++k) {
    const LaplaceRun r = RunLaplace("/n 0", 4000 * (1 + k * 1e-6));
    ASSERT_FALSE(std::isnan(r.minusll)) << r.out;
    f.push_back(r.minusll);
  }
  for (int k = 1; k + 1 < 4; ++k)
    EXPECT_LT(std::fabs(f[k + 1] - 2 * f[k] + f[k - 1]), 0.01)
        << f[k - 1] << " " << f[k] << " " << f[k + 1];
}

// The whole fit from the model's own start: -2LL within 10 of FOCE-ELS's
// 2779.55 on these data, or a warning and a code that says it did not
// converge. It takes some minutes of processor time (a fit of some hundred
// iterations over thirty ODE subjects), so tests/CMakeLists.txt registers it
// on its own, to be started first (run it by hand with
// --gtest_also_run_disabled_tests). (Measured: ReturnCode 1 at -2LL
// 2781.96 after 52 iterations; with the random-effect modes good to 1e-5
// only, ReturnCode 3 at 2781.96 after 68; before the Hessian's integrations
// were tightened, ReturnCode 3 after six iterations at -2LL 3676.94.)
TEST(ExampleLaplace, DISABLED_FitFromTheModelsStartEndsNearFoceEls) {
  const LaplaceRun r = RunLaplace("/n 200");
  const bool near = std::fabs(2 * r.minusll - 2779.55) <= 10;
  const bool warned = r.err.find("Warning: ") != std::string::npos &&
                      r.report.find("ReturnCode = 1\n") == std::string::npos &&
                      r.report.find("ReturnCode = 2\n") == std::string::npos &&
                      r.report.find("ReturnCode = 3\n") == std::string::npos;
  EXPECT_TRUE(near || warned) << 2 * r.minusll << "\n" << r.err;
}

}  // namespace
