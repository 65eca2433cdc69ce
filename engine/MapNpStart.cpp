// The MAP-NP start: passes of a naive-pooled fit of the fixed effects at the
// subjects' centred random effects, each followed by a MAP re-estimation of
// the random effects. Every process runs it; the first one writes the console
// and the engine log (through the shared log writer).
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/FinalReport.h"
#include "engine/GlobalVariables.h"
#include "engine/EstimatesPoint.h"
#include "ode/FortranFormat.h"

using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;

// The record to the console and, when the log is open, to the log.
void Both(const Record& r) {
  if (myid != 0) return;
  r.Write(stdout);
  if (EngineLog* log = OpenEngineLog()) {
    log->Record(r);
    // Routines called between the records may open the log themselves:
    // flushing keeps the lines in the order they were written.
    std::fflush(log->File());
  }
}

Record Values(const char* text, const double* v, int n) {
  Record r;
  r.Text(text);
  for (int i = 0; i < n; ++i) r.Real(v[i]);
  return r;
}

// The initial estimates with the random effects at their modes there and
// the objective of the kind the passes report (their MAP objective: the
// random effects' pass of the naive pooled engine, which forms no
// linearisation of its own, so no -LL of the fit); every table of the
// random effects is left as it was (the passes' first search starts from
// them as before).
EstimatesPoint AtInitialEstimates() {
  EtaSnapshot entry;
  entry.Take();
  const int gradients = g.icountgrad;
  int mode = 1;
  double f = 0;
  estblups(&mode, &f);
  g.icountgrad = gradients;
  EstimatesPoint p;
  p.Take(f);
  entry.Restore();
  return p;
}

// The passes ended above the initial estimates (the first pass's pooled fit
// of the thetas, every random effect at 0, can run a theta off to the
// pooled objective's plateau, where the passes after it stay): the engine
// starts from the initial estimates, at their modes, as without the passes.
void KeepInitialEstimates(const EstimatesPoint& p, double ll) {
  p.Put();
  char text[300];
  std::snprintf(text, sizeof text,
                "MAP-NP passes end at a MAP objective of %.3f (the subjects' objectives at "
                "their random effects' modes, which the passes minimise; not the fit's -LL), "
                "above the %.3f of the initial estimates: the engine starts from the initial "
                "estimates",
                ll, p.objective);
  Both(Record().Text(text));
}

}  // namespace

void itmapnp(int* n, double* etaout) {
  const int ne = *n;
  std::vector<double> vmean((std::size_t)(ne > 0 ? ne : 1), 0.0);
  EngineBarrier();
  globalblups2();
  const int idengine = g.idengine;
  const double s0 = g.sigmalchol;
  g.idengine = 6;
  const EstimatesPoint start = AtInitialEstimates();
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.0;
  const int iflathessBefore = g.iflathess;
  {
    // The first process holds the log open across the passes; the others
    // write nothing.
    std::unique_ptr<EngineLog> log;
    if (myid == 0) log.reset(new EngineLog(false, true));
    const Record heading = Record().Text("MAP-NP start reqested with iterations=").Int(g.ngetmapnp);
    if (myid == 0) {
      Record().Write(stdout);
      heading.Write(stdout);
      log->Empty();
      log->Record(heading);
      std::fflush(log->File());
    }
    EngineBarrier();
    double ll = start.objective;
    for (int pass = 1; pass <= g.ngetmapnp; ++pass) {
      for (int k = 1; k <= ne; ++k) {
        double sum = 0;
        for (int s = 1; s <= g.nsub; ++s) sum += g.etatable(k, s) * (1.0 / g.nsub);
        vmean[(std::size_t)(k - 1)] = sum;
      }
      Both(Record());
      Both(Record().Text("MAP-NP iteration").Int(pass));
      Both(Values("MAP mean=", vmean.data(), ne));
      for (int s = 1; s <= g.nsub; ++s)
        for (int k = 1; k <= ne; ++k) g.etatable(k, s) -= vmean[(std::size_t)(k - 1)];
      for (int call = 0; call < 3; ++call) {
        double obj = 0;
        estflattheta(&obj);
        g.iflathess = 1;
      }
      if (allowgaussianfit_() == 1) {
        g.theta(g.ntheta) = s0;
        g.sigmasq = s0 * s0;
        g.sigmalchol = s0;
      }
      Both(Values("New MAP-NP thetas=", g.theta.data(), g.ntheta));
      if (myid == 0) Record().Write(stdout);
      // The random effects' minimiser starts from the flat-prior factor when
      // iflathess is 1: that factor is the fixed effects' Hessian of the fits
      // above, no start for the random effects, from which their minimiser
      // did not move them (every pass then fitted the thetas at zero random
      // effects again). It starts as the caller's does.
      g.iflathess = iflathessBefore;
      int mode = 1;
      estblups(&mode, &ll);
      Both(Record().Text("-LL obj from estblups=").Real(ll));
      Both(Record());
      globalblups2();
    }
    if (start.EndsAbove(ll)) KeepInitialEstimates(start, ll);
    Both(Values("Final MAP-NP theta=", g.theta.data(), g.ntheta));
    Both(Record());
    Both(Record().Text("Regular iterations now proceed from final MAP-NP theta"));
    Both(Record().Text("and original Omegas and eps"));
    Both(Record());
    if (myid == 0) std::fflush(stdout);
  }
  EngineBarrier();
  for (int s = 1; s <= g.nsub; ++s)
    for (int k = 1; k <= ne; ++k) etaout[(std::size_t)(k - 1) + (std::size_t)(s - 1) * ne] = g.etatable(k, s);
  g.idengine = idengine;
  // The caller's flat-prior Hessian switch comes back as it was: left at 1,
  // the engine's sub-problems would start from the naive-pooled passes' stale
  // flat-prior factor and the Lindstrom-Bates fit stops short of the optimum.
  g.iflathess = iflathessBefore;
}
