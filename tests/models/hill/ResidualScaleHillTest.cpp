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
#include <string>
#include <vector>

#include "tests/models/ReportedFit.h"

namespace {

const std::string kModelDir = TARVEX_MODEL_DIR;

double Effect(double c) {
  const double e0 = std::exp(2.3), emax = std::exp(3.9), ec50 = std::exp(1.6), g = std::exp(0.7);
  return c > 0 ? e0 + emax / (1 + std::pow(ec50 / c, g)) : e0;
}

TEST(ResidualScaleHill, ProportionalTermsScaleIsTheResidualsOverThePredictions) {
  double squares = 0, predictions = 0;
  int n = 0;
  for (const std::vector<std::string>& row : refmodel::DataRows(kModelDir + "/data.csv")) {
    const double p = Effect(std::stod(row[2])), r = std::stod(row[3]) - p;  // ID, TIME, CONC, E
    squares += r * r;
    predictions += p * p;
    ++n;
  }
  ASSERT_EQ(n, 320);
  int theta = 0;
  const double scale = refmodel::ShownResidualScale(TARVEX_MODEL_EXE, kModelDir, &theta);
  EXPECT_EQ(theta, 5);  // CEps
  EXPECT_NEAR(scale, std::sqrt(squares / predictions), 1e-6 * scale);
}

}  // namespace
