// Theta bounds at the engine start-up: the bounds table and the checks of the
// initial values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "driver/OverridePlaces.h"
#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineStartFiles.h"
#include "engine/EngineStartupSteps.h"
#include "engine/GlobalVariables.h"
#include "engine/ThetaBounds.h"

using fortfmt::EField;
using fortfmt::IntField;
using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;

void Console(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
}

// "(i5,3e16.4)": index, lower bound, initial value, upper bound.
std::string BoundLine(int i) {
  return IntField(i, 5) + EField(g.thetalo(i), 16, 4) + EField(g.theta(i), 16, 4) +
         EField(g.thetahi(i), 16, 4);
}

bool HasThetaName(int i) {
  return g.fixedeffectnames.created() && i <= g.fixedeffectnames.size();
}

// The theta's name in the model, or "theta i" without one.
std::string ThetaName(int i) {
  return HasThetaName(i) ? TrimmedText(g.fixedeffectnames(i)) : "theta " + std::to_string(i);
}

// Theta i as the report numbers it, "theta[k]": k is the place of its
// fixed effect among the model's fixed effects and residual-error terms
// (which a frozen fixed effect keeps), counted from 0.
std::string ReportedTheta(int i) {
  const int n = getnfixef_() + getnerror_();
  int k = i - 1;
  if (n > 0) {
    std::vector<int> map((std::size_t)n, -1);
    int nth = 0;
    getfixeferrtothetamap_(map.data(), &nth);
    for (int j = 0; j < n; ++j)
      if (map[(std::size_t)j] + 1 == i) k = j;
  }
  return "theta[" + std::to_string(k) + "]";
}

// The theta's name and which bound its value violates.
std::string Violation(int i) {
  const double v = g.theta(i);
  const std::string why = std::isnan(v) ? "is not a number"
                          : g.thetalo(i) > g.thetahi(i)
                              ? "lies outside its bounds: its lower bound exceeds its upper bound"
                          : v < g.thetalo(i) ? "lies below its lower bound"
                                             : "lies above its upper bound";
  const std::string name =
      HasThetaName(i) ? ThetaName(i) + " (" + ReportedTheta(i) + ")" : ReportedTheta(i);
  return name + " " + why;
}

// Where an override file set the theta's values, "" when it set none.
std::string OverrideWords(int i) {
  if (!HasThetaName(i)) return "";
  const std::string places = OverridePlaces(ThetaName(i));
  return places.empty() ? "" : "; " + places;
}

// Reports a theta outside its bounds; true when the start-up must fail.
bool ReportViolation(int i, bool gaussian) {
  const std::string header = Record().Text("   i      Thetalo(i)      Thetainit(i)      Thetahi(i)").Str();
  if (i == g.ntheta && gaussian) {
    if (myid == 0) {
      Console(Record().Text("Fatal error: Initial sigma value violates bounds").Str());
      EngineLog log;
      log.Record(Record().Text("Fatal error: Initial sigma value violates bounds:"));
      log.Record(Record().Text("   i      Sigmalo         Sigmainit         Sigmahi"));
      log.Line(BoundLine(i));
    }
    return true;
  }
  if (g.idengine == 1) {
    if (myid == 0) {
      Console(Record().Text("ZUDOD ignores stated bounds above").Str());
      EngineLog log;
      log.Line(header);
      log.Line(BoundLine(i));
      log.Record(Record().Text("ZUDOD ignores stated bounds above"));
    }
    return false;
  }
  if (myid == 0) {
    Console(Record().Text("Fatal error: Initial theta value above violates bounds").Str());
    EngineLog log;
    log.Record(Record().Text("Fatal error: Initial theta value violates bounds:"));
    log.Line(header);
    log.Line(BoundLine(i));
  }
  return true;
}

// Bounds 0 and 1e100 for the thetas of the error terms' standard deviations.
void ErrorTermBounds() {
  const int nfixef = getnfixef_(), nerror = getnerror_();
  if (nerror <= 0) return;
  std::vector<int> map((std::size_t)(nfixef + nerror), -1);
  int nth = 0;
  getfixeferrtothetamap_(map.data(), &nth);
  for (int k = nfixef; k < nfixef + nerror; ++k) {
    const int j = map[(std::size_t)k] + 1;
    if (j < 1 || j > g.ntheta) continue;
    g.thetalo(j) = 0.0;
    g.thetahi(j) = 1e100;
  }
}

// The lower bound of the main residual deviation, which keeps the Gaussian
// likelihood from collapsing onto a deviation of 0: 0.001 times the start,
// and at least 0.001, but never above a hundredth of the start, so that a
// model whose deviation starts below 0.1 (data in small units) is neither
// refused nor held near its start. A start that is not above 0 gets 0.001,
// which the start-up refuses.
double ResidualFloor(double start) {
  const double floor = std::max(0.001 * start, 0.001);
  return start > 0 && std::isfinite(start) ? std::min(floor, 0.01 * start) : floor;
}

// The root mean square of the weighted residuals (y - prediction)/f of the
// initial predictions, in the units of the residual deviation; 0 when no
// observation gives a finite one.
double InitialResidualScale() {
  double sum = 0;
  long long n = 0;
  for (int k = 1; k <= g.nobstotal; ++k) {
    const double r = (g.yobs(k) - g.predvalue(k)) / std::sqrt(g.varfun(k));
    if (!std::isfinite(r)) continue;
    sum += r * r;
    ++n;
  }
  return n > 0 ? std::sqrt(sum / n) : 0.0;
}

// A residual deviation that starts a hundred times above the residuals of
// the initial predictions: the model's initial estimates were written for
// data in other units. The likelihood is then all but flat in the structural
// parameters, and a fit can wander into a region where the model predicts
// nothing (every prediction near 0, the deviation that of the data), a
// maximum of its own that the fit reports as converged.
void WarnOfResidualStart(double scale) {
  const double start = g.sigmalchol;
  if (!(scale > 0) || !(start > 100 * scale)) return;
  const std::string name = ThetaName(g.ntheta);
  EngineWarning("the residual error " + name + " starts at " + fortfmt::CText("%.6g", start) +
                ", " + fortfmt::CText("%.3g", start / scale) +
                " times the size of the residuals at the initial estimates (" +
                fortfmt::CText("%.3g", scale) +
                "): the data seem to be in other units than the model's initial estimates, "
                "and a fit from this start can end away from the optimum (check that the "
                "predictions are not all near 0). Start " + name + " near " +
                fortfmt::CText("%.2g", scale) + " (the model's initial value).");
}

// A theta whose bounds are equal is held at their value by every method; the
// console and the log say so once at the start.
void ReportHeld(int i) {
  if (myid != 0) return;
  const Record r = Record().Text(ThetaName(i) + " held fixed at " +
                                 fortfmt::CText("%.6g", g.theta(i)) +
                                 " (its lower and upper bounds are equal)");
  r.Write(stdout);
  EngineLog log;
  log.Record(r);
}

// A bound as the message gives it: a side without a bound as infinity.
std::string BoundText(double b) {
  if (b <= -1e100) return "-inf";
  if (b >= 1e100) return "inf";
  return fortfmt::CText("%.6g", b);
}

// The failure that ends the run, the run's one line on the standard error
// stream: every violation named with its value and bounds. The message
// sends the user to the log, which takes its name even at the start.
[[noreturn]] void BoundsFailure(const std::vector<int>& violations) {
  PlaceHeldEngineLog();
  std::string text;
  for (int i : violations)
    text += (text.empty() ? "Initial value of " : "; initial value of ") + Violation(i) + " (" +
            fortfmt::CText("%.6g", g.theta(i)) + " outside [" + BoundText(g.thetalo(i)) + ", " +
            BoundText(g.thetahi(i)) + "]" + OverrideWords(i) + ")";
  ThrowModelException(text + "; see the engine log for the bounds");
}

}  // namespace

void StartupBounds() {
  const bool gaussian = allowgaussianfit_() == 1;
  // The model leaves the bounds of the error terms' standard deviations to
  // the engine while they are sigma: each may take any value above 0; the
  // last, the main one, gets its own bounds below.
  if (gaussian) ErrorTermBounds();
  if (g.ntheta > 0) getthetalimits_(g.thetalo.data(), g.thetahi.data());
  if (gaussian && g.ntheta > 0) {
    g.thetahi(g.ntheta) = 1e100;
    g.thetalo(g.ntheta) = (g.idengine == 1 || g.idengine == 6) ? 0.0 : ResidualFloor(g.sigmalchol);
  }
  if (myid == 0) {
    Record().Write(stdout);
    Record().Text("Initial thetas and bounds").Write(stdout);
    Record().Text("   i      Thetalo(i)      Thetainit(i)").Text("    Thetahi(i)").Write(stdout);
  }
  std::fflush(stdout);
  EngineBarrier();
  std::vector<int> failed;
  for (int i = 1; i <= g.ntheta; ++i) {
    if (nobound(g.thetalo(i))) g.thetalo(i) = -1e100;
    if (nobound(g.thetahi(i))) g.thetahi(i) = 1e100;
    if (myid == 0) Console(BoundLine(i));
    // A value equal to a bound is inside; a NaN value is outside.
    const bool inside = g.thetalo(i) <= g.theta(i) && g.theta(i) <= g.thetahi(i);
    if (inside) {
      if (thetaheld(i)) ReportHeld(i);
      continue;
    }
    if (!ReportViolation(i, gaussian)) {
      // Ignored (ZUDOD): the bounds are absent for the rest of the run, so
      // that the updates, which keep every other theta within its bounds,
      // leave this one free.
      g.thetalo(i) = -1e100;
      g.thetahi(i) = 1e100;
    } else {
      failed.push_back(i);
    }
  }
  std::fflush(stdout);
  std::fflush(stderr);
  if (!failed.empty()) BoundsFailure(failed);
}

void ScaleResidualFloor() {
  if (allowgaussianfit_() != 1 || g.ntheta < 1 || g.idengine == 1 || g.idengine == 6) return;
  const double scale = InitialResidualScale();
  WarnOfResidualStart(scale);
  const double floor = 0.01 * scale;
  if (!(floor > 0) || floor >= g.thetalo(g.ntheta)) return;
  g.thetalo(g.ntheta) = floor;
  if (myid == 0)
    Record().Text("Lower bound of sigma lowered to").Real(floor)
        .Text("for the data's residual scale").Write(stdout);
}
