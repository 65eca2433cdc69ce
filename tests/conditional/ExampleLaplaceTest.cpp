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
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TempDir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double After(const std::string& text, const std::string& key) {
  const std::size_t at = text.rfind(key);
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + key.size(), nullptr);
}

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
  r.minusll = -After(r.out, "TOTLAPLACE = ");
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

// From the model's own start the fit goes on lowering the objective well
// past where it used to stall; ten iterations end at the iteration limit,
// which is not convergence and says so.
TEST(ExampleLaplace, FitFromTheModelsStartMovesOnPastTheOldStall) {
  const LaplaceRun r = RunLaplace("/n 10");
  EXPECT_LT(r.minusll, 1700.0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
  EXPECT_NE(r.report.find("ReturnCode = 4"), std::string::npos);
  EXPECT_NE(r.err.find("Warning: The estimation reached its iteration limit (/n 10)"),
            std::string::npos)
      << r.err;
}

}  // namespace
