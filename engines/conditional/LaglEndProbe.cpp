// The Laplacian engine's check of a converged end: a few points a short way
// beyond the best point, along the last move that the minimiser made (from
// the start of the last pass that lowered the objective to its best point).
// A line search that finds no lower point along its own direction (code 3),
// or steps too short to count (code 2), can end where the objective still
// falls along the way the fit was going, as where the finite-difference
// gradient of a steep, curved objective points the search the wrong way;
// such an end is no optimum. Where nothing beyond is lower, each parameter
// is moved alone by half its own size: an end on a ragged stretch, where
// every short difference step rises, can still lie far above an objective
// that falls at the parameters' own scale. And every converged end gets the
// single moves of EndProbe.h.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EndProbe.h"
#include "engine/EndVerdict.h"
#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/GradientSteps.h"
#include "engine/MinimiserCommon.h"
#include "engine/MinimiserStall.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineLaglRun.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/ProbeAtBest.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// Fractions of the last move tried beyond the best point, nearest first.
constexpr double kProbeSteps[] = {0.1, 0.3, 1.0};

// The window of FOCE-ELS's estimate of a move above the end within which
// a Laplace or quadrature fit's probe evaluates the move: far above the
// two objectives' difference in any one move near an optimum.
constexpr double kLaplaceScreenWindow = 10.0;

// A probe point counts as lower when it lies below the best by more than
// this fraction of |-LL| (at least 1): well above the noise that the eta
// searches leave in the objective (about 1e-7 of it).
constexpr double kProbeMargin = 1e-6;

// The fraction of a parameter's own size (its magnitude in the minimiser's
// coordinates, at least its typical size) by which each parameter is moved
// alone, both ways, in the end check across the parameters.
constexpr double kParameterProbe = 0.5;

// A gradient at the end promises more than the noise explains when its
// change of -LL for a move of the estimates by their typical sizes
// (GradientChange) exceeds this many times what the noise leaves in a
// forward difference at its standard step, 2 sqrt(rnoise) max(|f|, 1) (an
// error of 2 noise / step per entry, the step sqrt(rnoise) times the typical
// size). Sound ends that the gradient test did not confirm lie a few times
// above it (phenobarb's FOCE-ELS fit from the model's start: 2.2 times);
// phenobarb's Laplace fit from tvlCl 0.005, on its ragged stretch, 80 times.
constexpr double kAcrossAboveNoise = 10.0;

// Evaluates the objective at unconstrained point y; when it lies below the
// best by more than the margin, stores it as the best point (with its eta
// tables) and returns the drop of -LL, else 0.
double TakeIfLower(int n, const double* y, double best, const char* where) {
  int nn = n, nt = g.ntheta;
  std::vector<double> u(y, y + n), x(n + 1);
  resetetatable();
  double f = 0;
  fcnlaglthetad2y(&nn, u.data(), &f);
  if (saveearlyvars.globalstop) return 0;
  const double margin = kProbeMargin * std::fmax(std::fabs(best), 1.0);
  if (!(std::fabs(f) < 1e60) || !(f < best - margin)) return 0;
  for (int i = 0; i < n; ++i) x[i] = u[i];
  boundmapinv(&nt, x.data(), u.data());
  int engine = g.idengine;
  putbestvecx(&f, x.data(), &nn, &engine);
  Console(fortfmt::Record().Text(where).Real(f).Text(" < ").Real(best));
  return best - f;
}

// The best point back in place, with its eta tables, after probes that
// found nothing lower.
void RestoreBest(int n) {
  std::vector<double> xbest(n + 1);
  double best = 0;
  getbestvecx(&best, xbest.data(), &n);
  ParametersFromPacked(xbest.data());
}

}  // namespace

void NoteLaglMove(LaglRun& r, const double* from, const double* to) {
  bool moved = false;
  for (int i = 0; i < r.npack; ++i) moved = moved || from[i] != to[i];
  if (!moved) return;
  r.movefrom.assign(from, from + r.npack);
}

double LowerPointBeyondBest(LaglRun& r) {
  if (r.movefrom.empty()) return 0;
  int n = r.npack, nt = g.ntheta;
  double best = 0;
  std::vector<double> xbest(n + 1), yfrom(n + 1), ybest(n + 1), y(n + 1);
  getbestvecx(&best, xbest.data(), &n);
  // The last move in the minimiser's unconstrained coordinates, as it moved.
  for (int i = 0; i < n; ++i) {
    yfrom[i] = r.movefrom[i];
    ybest[i] = xbest[i];
  }
  boundmap(&nt, r.movefrom.data(), yfrom.data());
  boundmap(&nt, xbest.data(), ybest.data());
  for (double t : kProbeSteps) {
    for (int i = 0; i < n; ++i) y[i] = ybest[i] + t * (ybest[i] - yfrom[i]);
    const double drop =
        TakeIfLower(n, y.data(), best, "lower point beyond the best along the last move: ");
    if (saveearlyvars.globalstop) return 0;
    if (drop > 0) return drop;
  }
  RestoreBest(n);
  return 0;
}

double LowerPointAcrossParameters(LaglRun& r) {
  int n = r.npack, nt = g.ntheta;
  double best = 0;
  std::vector<double> xbest(n + 1), ybest(n + 1), y(n + 1);
  getbestvecx(&best, xbest.data(), &n);
  for (int i = 0; i < n; ++i) ybest[i] = xbest[i];
  boundmap(&nt, xbest.data(), ybest.data());
  for (int i = 0; i < n; ++i) {
    const double step = kParameterProbe * std::fmax(std::fabs(ybest[i]), g.typyzed(i + 1));
    if (!(step > 0) || !std::isfinite(step)) continue;
    for (double sign : {-1.0, 1.0}) {
      y = ybest;
      y[i] += sign * step;
      const double drop =
          TakeIfLower(n, y.data(), best, "lower point a parameter's own size away from the best: ");
      if (saveearlyvars.globalstop) return 0;
      if (drop > 0) return drop;
    }
  }
  RestoreBest(n);
  return 0;
}

EndTest LowerPointBySingleMoves(LaglRun& r) {
  MoveProbe m = ProbeAtBestPoint(r.npack, "minimiser pass");
  // The Laplace approximation and quadrature, whose eta searches at a move
  // far from the end take many times a FOCE-ELS one (and quadrature its
  // grid): FOCE-ELS estimates each move first, and only those it puts less
  // than kLaplaceScreenWindow above the end are evaluated (theoph's far
  // moves, a thousand and more above, cost twice the fit's eta work).
  if (allowgaussianfit_() == 1 && (g.iflagfocehess != 1 || g.norderagq > 1)) {
    const MoveProbe::Objective own = m.objective;
    m.screen = [own](std::vector<double>& x) {
      const int hessian = g.iflagfocehess, nodes = g.norderagq;
      g.iflagfocehess = 1;
      g.norderagq = 1;
      const double f = own(x);
      g.iflagfocehess = hessian;
      g.norderagq = nodes;
      return f;
    };
    m.window = kLaplaceScreenWindow;
  }
  const MoveFinding found = ProbeSingleMoves(m);
  if (found.drop > 0)
    OfferAsBest(r.npack, found.x, found.f, g.idengine);
  else if (!found.stopped)
    RestoreBest(r.npack);
  return SingleMoveTest(found);
}

double LaglObjectiveNoise(double f) {
  return gradientsteps::Noise(f, minimiser::RelativeNoise(g.ndigitlagl));
}

bool AcrossParametersWanted(const LaglRun& r) {
  if (g.iexitcode != 2 && g.iexitcode != 3) return false;
  const double noise = 2.0 * std::sqrt(minimiser::RelativeNoise(g.ndigitlagl)) *
                       std::fmax(std::fabs(r.f), 1.0);
  const double change = LastMinimiserEnd().gradient;
  const bool wanted = !(change <= kAcrossAboveNoise * noise);
  if (myid == 0)
    fortfmt::Record().Text("gradient change at the end and the noise's =").Real(change)
        .Real(noise).Write(stdout);
  return wanted;
}
