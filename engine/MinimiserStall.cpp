// The stall of a fixed-effect minimisation: noted at its end, reported by
// the engine whose exit code it decided.
#include "engine/MinimiserStall.h"

#include <cmath>
#include <string>

#include "engine/EndVerdict.h"

#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserCommon.h"
#include "ode/FortranFormat.h"

namespace {

// One record per process, overwritten by each note: a report has to come before the next
// minimisation notes its own end.
MinimiserEnd lastEnd;

}  // namespace

// For g = (0.5, -2), x = (10, 0.1) and unit scales the products are 5 and 2, so the result is 5
// and LargestGradientEntry returns 1.
double GradientChange(int n, const double* x, const double* g, const double* sx) {
  minimiser::NanMax big;
  for (int i = 0; i < n; ++i) big.Add(std::fabs(g[i]) * minimiser::MaxMag(x[i], 1.0 / sx[i]));
  return big.Get();
}

int LargestGradientEntry(int n, const double* x, const double* g, const double* sx) {
  int at = 0;
  // Starting below zero lets an all-zero gradient still name entry 1; on a tie the earlier entry
  // stays.
  double big = -1;
  for (int i = 0; i < n; ++i) {
    const double v = std::fabs(g[i]) * minimiser::MaxMag(x[i], 1.0 / sx[i]);
    if (std::isnan(v)) return i + 1;
    if (v > big) {
      big = v;
      at = i + 1;
    }
  }
  return at;
}

double ScaledGradient(int n, const double* x, double f, const double* g, const double* sx,
                      double fscale) {
  const double change = GradientChange(n, x, g, sx);
  // With both sizes zero there is nothing to divide by, so a large factor stands in, and a zero
  // change still gives 0.
  if (f == 0.0 && fscale == 0.0) return 1e100 * change;
  const double d = std::isnan(f) ? fscale : std::fmax(std::fabs(f), fscale);
  return change / d;
}

// A tolerance of 2e-4 with 450 observations gives 2000 * 2e-4 * 450 = 180. A count of 0, as before
// nobstotal is stored, is taken as 1.
double StallLimit(double tolerance) {
  const int nobs = global_variables.nobstotal;
  return kStallFactor * tolerance * (nobs > 1 ? nobs : 1);
}

void NoteMinimiserEnd(int code, double gradient, double tolerance, int parameter) {
  lastEnd.code = code;
  lastEnd.gradient = gradient;
  lastEnd.tolerance = tolerance;
  lastEnd.parameter = parameter;
}

void ForgetMinimiserEnd() { lastEnd = MinimiserEnd(); }

const MinimiserEnd& LastMinimiserEnd() { return lastEnd; }

bool MinimiserStalled(int code, double gradient, double tolerance) {
  if (code != 3) return false;
  // The separate test is needed because a comparison with a value that is not a number is false
  // and would pass as no stall.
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
  // The code of the end the minimiser gave, before another check's fault
  // made it not converged: the stall is said beside that fault.
  const int code = g.iexitcode == kNotConvergedCode ? CodeBeforeVerdict() : g.iexitcode;
  // A code other than the noted one means that this minimisation did not decide the engine's exit,
  // so its gradient is not reported.
  if (code != end.code || !MinimiserStalled(end.code, end.gradient, end.tolerance)) return;
  EndFault fault;
  // Parameter 0 means that none is known, and the fault then goes out without a name.
  if (end.parameter > 0) fault.parameter = PackedParameterName(end.parameter);
  fault.finding = "its minimiser found no lower point while its gradient still promised a "
                  "change of -LL of " +
                  fortfmt::CText("%.4g", end.gradient) +
                  " for a move of the estimates by their typical sizes, far above the " +
                  fortfmt::CText("%.4g", StallLimit(end.tolerance)) +
                  " that the noise of an objective leaves at an optimum (the objective is too "
                  "noisy there to minimise further)";
  if (SolverTolerancesApply())
    fault.advice = "Start again from the estimates, tighten the ODE solver's tolerances (/rtol, "
                   "/atol), or try another method.";
  JudgeEnd(fault);
}
