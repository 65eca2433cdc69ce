// A user's two-compartment model (IV bolus of 100 into A1; Cl, V1, V2 with
// random effects, Q without) under a combined error model sqrt(CEps^2 +
// (CMult C)^2), on 40 subjects of 12 samples, fitted from the starts a user
// tried. Each end below was reported converged far above its method's
// optimum, where moving one parameter alone lowered -LL:
// - /m 6, both error terms started a hundred times too large (CEps 30,
//   CMult 10): ReturnCode 1 at 635.790 with CEps 4.1e-6, a saddle (CEps at
//   50 % of its data scale lowers -LL by 16.4); the optimum is 497.925;
// - /m 3, CEps started at 0.003: ReturnCode 2 at 596.659, CMult carrying the
//   residuals; the optimum is 376.697;
// - /m 5 (FOCE-ELS) from the first start: ReturnCode 3 at 477.022 with tvlV2
//   run off to about 50 (tvlV2 alone at 2.8 lowers -LL by 26.5); the optimum
//   is 376.999.
// - /m 5 by adaptive quadrature (3 nodes) from CEps alone a hundred times
//   too large: ReturnCode 3 at 379.935, 2.6 above its optimum, 377.323, the
//   passes restarted on Hessians from the curvatures met (a fit started
//   there reaches the optimum);
// - /m 7 (SAEM) from the first start: ReturnCode 1 at 436.4 with CMult kept
//   at 0.235, where its start-up put it (its iterations do not move it),
//   some 54 above its fit from the model's own start; CMult alone at 0.15
//   lowers -LL by 30.
// (The optima: each method's fit from the model's own start, found again
// from other starts.) A fit that says converged must stand at the optimum;
// one that cannot get there says it did not converge and names the
// parameter. And the residual deviation's data scale, on which the first
// end's saddle is found, is the size of the residuals at the start in its
// own units: here, where CEps adds its square to each observation's
// variance, their root mean square, computed below from the model's closed
// form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/models/ReportedFit.h"

namespace {

const std::string kModelDir = TARVEX_MODEL_DIR;

TEST(EndProbeTwo, ConvergedOnlyAtTheOptimumOrNamingTheParameter) {
  struct Case {
    const char* what;
    const char* method;
    std::vector<std::string> env;
    std::string fixef;
    std::vector<std::string> words;
    double optimum;
  };
  const std::string errors100 = "CMult,0,10,";
  const Case cases[] = {
      {"method 6, both error terms times 100", "6", {"START_SIGMA=30"}, errors100, {}, 497.925},
      {"method 3, CEps at 0.003", "3", {"START_SIGMA=0.003"}, "", {}, 376.697},
      {"method 5, both error terms times 100", "5", {"START_SIGMA=30"}, errors100, {}, 376.999},
      {"quadrature, CEps times 100", "5", {"START_SIGMA_FACTOR=100"}, "",
       {"/xfocehess", "0", "/xnorderagq", "3"}, 377.323},
  };
  for (const Case& c : cases)
    refmodel::ExpectOptimumOrNamedNotConverged(
        refmodel::FitReported(TARVEX_MODEL_EXE, kModelDir, c.method, "data.csv", c.env, c.fixef,
                              c.words),
        c.optimum, c.what);
}

TEST(EndProbeTwo, SaemEndWhereAThetaItHoldsFitsBetterMovedIsNotConverged) {
  const refmodel::ReportedFit f = refmodel::FitReported(
      TARVEX_MODEL_EXE, kModelDir, "7", "data.csv", {"START_SIGMA=30"}, "CMult,0,10,");
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  EXPECT_EQ(f.code, 9);
  EXPECT_NE(f.run.err.find("Warning: The estimation did not converge (ReturnCode = 9) in CMult: "),
            std::string::npos)
      << f.run.err;
}

// The concentration of the two-compartment model after a bolus of 100 at
// time 0, at the model's own start (Cl = e^1.6, V1 = e^2.3, V2 = e^3.0,
// Q = e^1.1), with the random effects at 0.
double Concentration(double t) {
  const double cl = std::exp(1.6), v1 = std::exp(2.3), v2 = std::exp(3.0), q = std::exp(1.1);
  const double k10 = cl / v1, k12 = q / v1, k21 = q / v2;
  const double sum = k10 + k12 + k21, root = std::sqrt(sum * sum - 4 * k10 * k21);
  const double alpha = (sum + root) / 2, beta = (sum - root) / 2;
  return 100 / v1 *
         ((alpha - k21) / (alpha - beta) * std::exp(-alpha * t) +
          (k21 - beta) / (alpha - beta) * std::exp(-beta * t));
}

TEST(EndProbeTwo, ResidualDeviationsDataScaleIsTheResidualsRootMeanSquare) {
  double squares = 0;
  int n = 0;
  for (const std::vector<std::string>& row : refmodel::DataRows(kModelDir + "/data.csv")) {
    if (row.size() < 4 || row[3] == ".") continue;  // ID, TIME, DOSE, CONC
    const double r = std::stod(row[3]) - Concentration(std::stod(row[1]));
    squares += r * r;
    ++n;
  }
  ASSERT_EQ(n, 480);
  int theta = 0;
  const double scale = refmodel::ShownResidualScale(TARVEX_MODEL_EXE, kModelDir, &theta);
  EXPECT_EQ(theta, 6);  // CEps
  EXPECT_NEAR(scale, std::sqrt(squares / n), 1e-6 * scale);
}

}  // namespace
