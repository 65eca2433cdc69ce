// The sensitivity equations integrated over a dosing interval agree with
// finite differences of the integrated states by the random effects: this
// checks the sensitivity right-hand side as the ODE driver will use it,
// including the Michaelis-Menten terms far from and near saturation.
#include <cmath>
#include <vector>

#include "ModelFixture.h"
#include "ode/Dverk.h"

namespace {

std::vector<double> gIRate(4, 0.0);

void GradRhs(long* n, double* t, double* y, double* ydot) {
  GradientDeriv(n, t, y, ydot, gIRate.data());
}
void Rhs(long* n, double* t, double* y, double* ydot) { Deriv(n, t, y, ydot, gIRate.data()); }

// Integrates n states from 0 to tEnd after a bolus of 100 into Aa.
std::vector<double> Integrate(int n, OdeRhs f, double tEnd) {
  std::vector<double> y(n, 0.0), w(9 * n, 0.0), c(24, 0.0);
  y[0] = 100;
  y[3] = 1;
  double x = 0, xend = tEnd, tol = 1e-12;
  int nn = n, ind = 1, nw = n;
  dverk(&nn, f, &x, y.data(), &xend, &tol, &ind, c.data(), &nw, w.data());
  EXPECT_EQ(ind, 3);
  return y;
}

using SensitivityIntegration = ModelTest;

TEST_F(SensitivityIntegration, MatchesFiniteDifferencesOfTheStates) {
  // Sensitivity slot -> (state, random effect slot 0 Vmax, 1 V, 2 Km, 3 Ka).
  const int stateOf[9] = {1, 2, 1, 2, 1, 2, 0, 1, 2};
  const int etaOf[9] = {0, 0, 1, 1, 2, 2, 3, 3, 3};
  struct Case {
    double tvVmax, tvKm;
  } cases[] = {{4000, 4000}, {8, 0.5}};  // nearly linear; strongly saturated
  for (const Case& cs : cases) {
    fixef[1] = cs.tvVmax;
    fixef[2] = cs.tvKm;
    eta[0] = 0.1;
    eta[1] = -0.2;
    eta[2] = 0.05;
    eta[3] = 0.3;
    std::vector<double> y0(13, 0.0);
    EvalSParms(y0.data());
    const std::vector<double> s = Integrate(13, GradRhs, 12);
    for (int k = 0; k < 4; ++k) {
      const double e0 = eta[k], h = 1e-5;
      eta[k] = e0 + h;
      EvalSParms(y0.data());
      const std::vector<double> yp = Integrate(4, Rhs, 12);
      eta[k] = e0 - h;
      EvalSParms(y0.data());
      const std::vector<double> ym = Integrate(4, Rhs, 12);
      eta[k] = e0;
      EvalSParms(y0.data());
      for (int slot = 0; slot < 9; ++slot) {
        if (etaOf[slot] != k) continue;
        const int i = stateOf[slot];
        const double want = (yp[i] - ym[i]) / (2 * h);
        EXPECT_NEAR(s[4 + slot], want, 1e-6 * std::fabs(want) + 1e-8)
            << "Vmax " << cs.tvVmax << " slot " << slot;
      }
    }
  }
}

}  // namespace
