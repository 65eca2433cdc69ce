// The stall of a fixed-effect minimisation: noted at its end, reported by
// the engine whose exit code it decided.
#include "engine/MinimiserStall.h"

#include <cmath>
#include <string>

#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "ode/FortranFormat.h"

namespace {

MinimiserEnd lastEnd;

}  // namespace

double GradientChange(int n, const double* x, const double* g, const double* sx) {
  minimiser::NanMax big;
  for (int i = 0; i < n; ++i) big.Add(std::fabs(g[i]) * minimiser::MaxMag(x[i], 1.0 / sx[i]));
  return big.Get();
}

double ScaledGradient(int n, const double* x, double f, const double* g, const double* sx,
                      double fscale) {
  const double change = GradientChange(n, x, g, sx);
  if (f == 0.0 && fscale == 0.0) return 1e100 * change;
  const double d = std::isnan(f) ? fscale : std::fmax(std::fabs(f), fscale);
  return change / d;
}

double StallLimit(double tolerance) {
  const int nobs = global_variables.nobstotal;
  return kStallFactor * tolerance * (nobs > 1 ? nobs : 1);
}

void NoteMinimiserEnd(int code, double gradient, double tolerance) {
  lastEnd.code = code;
  lastEnd.gradient = gradient;
  lastEnd.tolerance = tolerance;
}

void ForgetMinimiserEnd() { lastEnd = MinimiserEnd(); }

const MinimiserEnd& LastMinimiserEnd() { return lastEnd; }

bool MinimiserStalled(int code, double gradient, double tolerance) {
  if (code != 3) return false;
  return std::isnan(gradient) || gradient >= StallLimit(tolerance);
}

bool SolverTolerancesApply() {
  int level = 0;
  getodelevelused_(&level);
  return level != 0 && level != 6;
}

void ReportMinimiserStall() {
  GlobalVariables& g = global_variables;
  const MinimiserEnd& end = lastEnd;
  if (g.iexitcode != end.code || !MinimiserStalled(end.code, end.gradient, end.tolerance))
    return;
  g.iexitcode = kStalledExitCode;
  const std::string advice = SolverTolerancesApply()
                                 ? "Start again from the estimates, tighten the ODE solver's "
                                   "tolerances (/rtol, /atol), or try another method."
                                 : "Start again from the estimates, or try another method.";
  EngineWarning("The estimation stalled (ReturnCode = 9): its minimiser found no lower point "
                "while its gradient promised a change of -LL of " +
                fortfmt::CText("%.4g", end.gradient) +
                " for a move of the estimates by their typical sizes, far above the " +
                fortfmt::CText("%.4g", StallLimit(end.tolerance)) +
                " that the noise of an objective leaves at an optimum: the objective is too "
                "noisy there to minimise further, and the estimates are not at an optimum. " +
                advice);
}
