// A user's sigmoid Emax model of a concentration covariate (E = E0 + Emax
// C^g / (EC50^g + C^g)) under a proportional error model, on 40 subjects of
// 8 concentrations: the residual deviation's data scale, the size of the
// residuals at the start in its own units, is for a proportional term the
// root of the residuals' sum of squares over that of the predictions (each
// observation's variance is CEps^2 times its prediction's square), computed
// here from the model's closed form at its own start (E0 = e^2.3, Emax =
// e^3.9, EC50 = e^1.6, g = e^0.7), the random effects at 0.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"

namespace {

const std::string kModelDir = TARVEX_MODEL_DIR;

double Effect(double c) {
  const double e0 = std::exp(2.3), emax = std::exp(3.9), ec50 = std::exp(1.6), g = std::exp(0.7);
  return c > 0 ? e0 + emax / (1 + std::pow(ec50 / c, g)) : e0;
}

TEST(ResidualScaleHill, ProportionalTermsScaleIsTheResidualsOverThePredictions) {
  std::ifstream data(kModelDir + "/data.csv");
  std::string line;
  double squares = 0, predictions = 0;
  int n = 0;
  while (std::getline(data, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cells(line);
    std::string id, time, conc, effect;
    std::getline(cells, id, ',');
    std::getline(cells, time, ',');
    std::getline(cells, conc, ',');
    std::getline(cells, effect, ',');
    const double p = Effect(std::stod(conc)), r = std::stod(effect) - p;
    squares += r * r;
    predictions += p * p;
    ++n;
  }
  ASSERT_EQ(n, 320);
  datatest::TempDir dir;
  const childprocess::Outcome run = childprocess::Run(
      dir.path(), {TARVEX_MODEL_EXE, "/m", "3", "/n", "0", kModelDir + "/cols.txt",
                   kModelDir + "/data.csv", "out.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::size_t at = run.out.find("residual error theta");
  ASSERT_NE(at, std::string::npos) << run.out;
  std::istringstream shown(run.out.substr(at + 20));
  int theta = 0;
  double scale = 0;
  shown >> theta >> scale;
  EXPECT_EQ(theta, 5);
  EXPECT_NEAR(scale, std::sqrt(squares / predictions), 1e-6 * scale);
}

}  // namespace
