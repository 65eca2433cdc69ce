// The stall of a fixed-effect minimisation: noted at its end, reported by
// the engine whose exit code it decided.
#include "engine/MinimiserStall.h"

#include <cmath>
#include <string>

#include "engine/EngineFramework.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "ode/FortranFormat.h"

namespace {

MinimiserEnd lastEnd;

}  // namespace

double ScaledGradient(int n, const double* x, double f, const double* g, const double* sx,
                      double fscale) {
  minimiser::NanMax big;
  for (int i = 0; i < n; ++i) big.Add(std::fabs(g[i]) * minimiser::MaxMag(x[i], 1.0 / sx[i]));
  if (f == 0.0 && fscale == 0.0) return 1e100 * big.Get();
  const double d = std::isnan(f) ? fscale : std::fmax(std::fabs(f), fscale);
  return big.Get() / d;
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
  return std::isnan(gradient) || gradient >= kStallFactor * tolerance;
}

void ReportMinimiserStall() {
  GlobalVariables& g = global_variables;
  const MinimiserEnd& end = lastEnd;
  if (g.iexitcode != end.code || !MinimiserStalled(end.code, end.gradient, end.tolerance))
    return;
  g.iexitcode = kStalledExitCode;
  EngineWarning("The estimation stalled (ReturnCode = 9): its minimiser found no lower point "
                "while the scaled gradient, " + fortfmt::CText("%.4g", end.gradient) +
                ", was still far above its tolerance, " + fortfmt::CText("%.4g", end.tolerance) +
                ": the objective is too noisy there to minimise further, and the estimates "
                "are not at an optimum. Start again from the estimates, tighten the ODE "
                "solver's tolerances (/rtol, /atol), or try another method.");
}
