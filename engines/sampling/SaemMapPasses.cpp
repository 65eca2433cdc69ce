// The start-up's MAP passes of the stochastic approximation EM engine: each
// centres the random effects on zero, fits the thetas with the random effects
// held at the eta table, and finds the random effects' modes there, with the
// Laplacian -LL of the point reached. The first pass starts from random
// effects at zero, so its fit of the thetas is a naive pooled fit, which on
// some data runs a theta off to the pooled objective's plateau; the passes
// after it need not bring it back. So the passes never leave the thetas at a
// worse -LL than the initial estimates: when the fifth ends above them, the
// start-up goes back to the initial estimates, with the random effects at
// their modes there, and passes again from that point, each kept only where
// it does not raise the -LL above the best point so far. A pass that would
// is undone and ends the passes: the next would start from the same point
// and end as it did.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/sampling/SaemEngine.h"
#include "engines/sampling/SaemKernels.h"
#include "ode/FortranFormat.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

constexpr int kPasses = 5;

// One MAP pass: the random effects centred on zero, the thetas without
// random effects twice, the residual deviation back to its start, the
// conditional modes, gathered on every process; the Laplacian -LL there.
double MapPass(SaemRun& r) {
  const int n = g.leneta, ns = g.nsub;
  std::vector<double> vmean(n, 0.0);
  for (int i = 1; i <= n; ++i)
    for (int s = 1; s <= ns; ++s) vmean[i - 1] += g.etatable(i, s) / ns;
  SaemConsole(SaemValues("vmean=", vmean.data(), n));
  for (int s = 1; s <= ns; ++s)
    for (int i = 1; i <= n; ++i) g.etatable(i, s) -= vmean[i - 1];
  double f = 0;
  estflattheta(&f);
  estflattheta(&f);
  if (allowgaussianfit_() == 1) {
    g.theta(g.ntheta) = r.sig0;
    settheta_(g.theta.data());
    g.sigmalchol = r.sig0;
    g.sigmasq = r.sig0 * r.sig0;
  }
  int mode = 1;
  const double t = ProcessorSeconds();
  estblups(&mode, &f);
  if (Stopped()) return f;
  r.tmodes = ProcessorSeconds() - t;
  globalblups2();
  return f;
}

// One pass and the check of its thetas (every process alike); false when a
// stop request ended it.
bool Pass(SaemRun& r, const std::string& which, double* f) {
  *f = MapPass(r);
  // A stop request ends the start-up within the pass (each a pooled fit of
  // the thetas and a pass of the random effects, long on a large study).
  if (StartUpStopped()) return false;
  SaemCheckThetasFinite("its fit of the thetas with the random effects held at their modes (" +
                        which + ")");
  return true;
}

std::string Which(const char* kind, int pass) {
  return std::string(kind) + "pass " + std::to_string(pass) + " of " + std::to_string(kPasses);
}

void Note(const std::string& text) {
  SaemConsole(Record().Text(text));
  if (myid == 0) {
    EngineLog log(false, true);
    log.Line(text);
  }
  std::fflush(stdout);
}

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

}  // namespace

bool SaemMapPasses(SaemRun& r, double startObjective) {
  r.initial.Take(startObjective);
  r.startkept = false;
  for (int s = 1; s <= g.nsub; ++s)
    for (int i = 1; i <= g.leneta; ++i) g.etatable(i, s) = 0;
  double f = 0;
  for (int pass = 1; pass <= kPasses; ++pass)
    if (!Pass(r, Which("", pass), &f)) return false;
  if (!r.initial.EndsAbove(f)) return true;
  Note("The start-up's passes end at a Laplacian -LL of " + Number(f) + " (the random "
       "effects at their modes), above the " + Number(startObjective) +
       " of the initial estimates: it passes again from them, each pass kept where it does "
       "not raise that -LL");
  EstimatesPoint best = r.initial;
  best.Put();
  r.startkept = true;
  for (int pass = 1; pass <= kPasses; ++pass) {
    if (!Pass(r, Which("again, ", pass), &f)) return false;
    if (best.EndsAbove(f)) {
      Note("Pass " + std::to_string(pass) + " again raises the Laplacian -LL to " +
           Number(f) + " from " + Number(best.objective) + ": undone, the passes end");
      best.Put();
      break;
    }
    best.Take(f);
    r.startkept = false;
  }
  return true;
}
