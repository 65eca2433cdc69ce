// FOCE-ELS (method 5) of the bundled example on 12 subjects with 32 of 180
// concentrations below a limit of quantification (censored12/: simulated
// from known values; inits.csv the fit's starting thetas). Strongly
// determined, correlated parameters (K21's curvature some 1e5 per unit
// squared at a typical size of 0.19) made the standard forward differences
// err by some 15 -LL per typical size: the minimiser's passes ended after a
// step or two, -LL falling by 3e-5 per iteration, and the fit reported
// ReturnCode 3 at -LL 516.10005, 0.37 short of its optimum (515.735, which
// /xlandig 10 reaches from the same start).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace {

using testtext::NumberAfter;
using testtext::ReadAll;

TEST(ExampleCensoredFoceEls, FitFromSoundStartsReachesItsOptimum) {
  datatest::TempDir dir;
  const std::string data = TARVEX_SOURCE_DIR "/tests/conditional/censored12/";
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE "' /fixef '" + data +
                              "inits.csv' /n 300 /m 5 '" + data + "cols.txt' '" + data +
                              "data.csv' out.txt >stdout.txt 2>stderr.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadAll(dir.Path("stderr.txt"));
  const std::string report = ReadAll(dir.Path("out.txt"));
  const double code = NumberAfter(report, "ReturnCode = ");
  EXPECT_GE(code, 1) << report;
  EXPECT_LE(code, 3) << report;
  EXPECT_GT(NumberAfter(report, "LogLikelihood = "), -515.75) << report;
}

}  // namespace
