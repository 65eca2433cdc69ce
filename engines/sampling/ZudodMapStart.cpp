// The start envelopes of ZUDOD: each subject's factor from the curvature of
// its random-effect objective at its mode (the posterior means already stand
// at the modes), or, where that factor cannot be formed, a diagonal factor
// whose scales come from a step search on the objective.
#include <cmath>
#include <vector>

#include "engine/CensoredObservations.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/ZudodRoutines.h"

namespace {

GlobalVariables& g = global_variables;

double Objective() {
  int n = g.leneta;
  double f = 0;
  fcnxeta(&n, g.eta.data(), &f);
  return f;
}

void EtaAtMode(int s) {
  for (int k = 1; k <= g.leneta; ++k) g.eta(k) = g.etatable(k, s);
}

// The step along random effect i that changes the objective by 1 to 4 (the
// last one tried after ten misses).
double StepScale(int s, int i, double f0) {
  ZudodLocalVariables& z = zudodlocalvariables;
  const double sd = std::sqrt(g.omega(i, i));
  double step = 0.1;
  for (int trial = 1; trial <= 10; ++trial) {
    EtaAtMode(s);
    g.eta(i) = g.etatable(i, s) + sd * step;
    const double d = std::fabs(Objective() - f0);
    if (d >= 1.0 && d <= 4.0) {
      z.cycleloop = 1;
      break;
    }
    if (d > 2.0)
      step *= 0.25;
    else if (d < 1.0)
      step *= 3.0;
  }
  return step * 0.1 / z.expfac_envelope;
}

}  // namespace

void map_initialization() {
  ZudodLocalVariables& z = zudodlocalvariables;
  const int n = g.leneta;
  std::vector<double> scale(n > 0 ? n : 1, 0.0);
  if (g.npresample < 1) g.ipresample = 0;
  for (g.izub = 1; g.izub <= g.nsub; ++g.izub) {
    const int s = g.izub;
    g.nobs = g.newsub(s + 1) - g.newsub(s);
    if (!subjectevaluated(s)) continue;
    int info = 0;
    qncurv(&g.izub, &info);
    g.izub = s;
    if (info == 0) continue;
    int index = s - 1;
    setisub_(&index);
    EtaAtMode(s);
    const double f0 = Objective();
    z.cycleloop = 0;
    for (int i = 1; i <= n; ++i) scale[i - 1] = StepScale(s, i, f0);
    for (int j = 1; j <= n; ++j) {
      z.choleskyfactor(j, j, s) = scale[j - 1] * std::sqrt(g.omega(j, j));
      for (int i = j + 1; i <= n; ++i) z.choleskyfactor(i, j, s) = 0.0;
    }
  }
}
