// What /atol and /rtol change, as docs/options.md says it: the solvers that
// hold each state's error within /rtol times its size plus /atol (LSODE,
// LSODA, Dormand-Prince) take both, the Runge-Kutta-Verner solver, the
// program's choice for the guide's quickstart model, /rtol alone. An
// absolute tolerance of 1e6 on states of a few mg changes nothing there,
// and all but turns off LSODE's error control.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/TestText.h"
#include "tests/data/DataTestUtil.h"

namespace {

using testtext::ReadAll;

// The -LL of the quickstart model at its initial estimates under the
// options given.
double MinusLL(const std::string& options) {
  datatest::TempDir dir;
  const std::string example = std::string(TARVEX_SOURCE_DIR) + "/docs/examples/quickstart/";
  dir.Write("cols.txt", ReadAll(example + "cols.txt"));
  dir.Write("data.csv", ReadAll(example + "data.csv"));
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_EXE "' /n 0 " + options +
                              " cols.txt data.csv out.txt >stdout.txt 2>stderr.txt";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << options << ": " << ReadAll(dir.Path("stderr.txt"));
  return -testtext::NumberAfter(ReadAll(dir.Path("out.txt")), "LogLikelihood =");
}

TEST(OdeToleranceOptions, AtolIsTakenByTheSolversThatHoldAnAbsoluteError) {
  const double verner = MinusLL("/atol 1e-6");
  EXPECT_NEAR(verner, 176.71215, 5e-6);  // docs/options.md
  EXPECT_EQ(MinusLL("/atol 1e6"), verner);
  // /rtol is the Verner solver's one tolerance.
  EXPECT_NE(MinusLL("/rtol 0.1"), verner);
  // LSODE takes /atol too.
  const double lsode = MinusLL("/o 1 /atol 1e-6");
  EXPECT_NEAR(lsode, verner, 1e-3);
  EXPECT_GT(std::fabs(MinusLL("/o 1 /atol 1e6") - lsode), 1e-3);
}

}  // namespace
