// One pass of the fixed-effect minimiser over the population objective with
// every subject's etas re-estimated at each point (fcnlaglthetad2y): the
// Laplacian engine's major iterations, and the Lindstrom-Bates engine's
// direct minimisation once its linearised iterations end. The minimiser
// works with the best-vector store: it starts from the stored best point,
// starts every trial point's eta searches from the best point's etas and
// stores every improvement.
#include <cmath>

#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineLaglRun.h"
#include "engine/TypicalSizes.h"

namespace {

GlobalVariables& g = global_variables;
LaglEngineVariables& lv = laglenginevariables;

void CopyVec(double* to, const double* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace

void CurrentTypicalSizes(double* typx) {
  int ld = g.leneta > 0 ? g.leneta : 1, np = 0;
  typxparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, typx, &ld, &np);
}

int MinimiseSettledObjective(int npack, double ll, int* maxiter) {
  int n = npack, method = 1, iexp = 0, ndigit = 0, itn = 0, iag = 0, iah = 0, flag = 0;
  double fscale = 1, dlt = 0, gradtol = 0, stepmax = 0, steptol = 0, fpls = 0;
  dfault(&n, g.xbestloglike.data(), g.typx.data(), &fscale, &method, &iexp, &ndigit, &itn,
         &iag, &iah, &dlt, &gradtol, &stepmax, &steptol);
  gradtol = 0.0002;
  steptol = 0.0001;
  itn = *maxiter;
  fscale = std::fmax(std::fabs(ll), 1.0);
  g.methodlagl = 1;
  g.itrmcdcommon = 0;
  CurrentTypicalSizes(lv.typxlagl.data());
  CopyVec(lv.xlagl.data(), g.xbestloglike.data(), n);
  CopyVec(lv.xplslagl.data(), g.xbestloglike.data(), n);
  CopyVec(g.yzed.data(), lv.xlagl.data(), n);
  CopyVec(g.typyzed.data(), lv.typxlagl.data(), n);
  FloorTypicalSizes(g.typyzed.data());
  boundmap(&g.ntheta, lv.xlagl.data(), g.yzed.data());
  for (int i = 1; i <= g.ntheta; ++i)
    if (g.ibtype(i) != 0) g.typyzed(i) = 1.0001;
  // A point that the probe finds lower is stored as the best, with its etas,
  // and the minimiser starts from it.
  RaiseVanishingRandomEffects(
      g.yzed.data(), [] { return laglenginevariables.laglbestll; },
      [&n](double* y) {
        resetetatable();
        double f = 0;
        fcnlaglthetad2y(&n, y, &f);
        // A stop request cut the evaluation short: its value is no point's.
        if (saveearlyvars.globalstop == 0) putbestvectorumdriver(&f, y, &n);
        return f;
      });
  if (saveearlyvars.globalstop != 0) return 0;
  int itrmcd = 0;
  umdriver(&n, g.yzed.data(), fcnlaglthetad2y, d1fcn, g.typyzed.data(), &fscale, &g.ndigitlagl,
           &itn, &flag, &gradtol, &stepmax, &steptol, lv.xplslagl.data(), &fpls,
           lv.gplslagl.data(), &itrmcd, lv.hwrklagl.data(), lv.hessiandiagonallagl.data(),
           lv.gradientcurrentiterlagl.data(), lv.newtonstepdirectionlagl.data(),
           lv.diagonalscalingmatrixlagl.data(), lv.wrklagl.data(),
           lv.gradientdifferencelagl.data(), lv.hessianmultiplysteplagl.data());
  return itrmcd;
}
