// The end of a fit that a stop request ended in its start-up: the fit
// reports its initial estimates without another pass over the subjects, so
// that the run ends within seconds of the request however large the study.
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineStartupSteps.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"
#include "engines/conditional/EngineWrapUp.h"
#include "ode/FortranFormat.h"

void EndStoppedInStartUp(const EngineArgs& a, double t0, bool llbysub, void (*release)()) {
  GlobalVariables& g = global_variables;
  if (isstopon_()) stopoff_();
  saveearlyvars.globalstop = 0;
  saveearlyvars.stopforwritecheck = 1;
  g.iexitcode = 6;
  g.tenginerun = ProcessorSeconds() - t0;
  // The initial estimates, with the random effects at zero as the start-up
  // began (a stabilisation the request cut short leaves some subjects'
  // etas moved, others not).
  RestoreInitialParameters(a.theta0, *a.nth, a.omega0, *a.neta);
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0;
  // Their likelihood was not computed: each subject's share, the total and
  // the standard errors are marked so (NaN reads "not computed" in the
  // report, the dump and LLbysub.dat).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int s = 1; s <= g.nsub; ++s) g.blupllsub(s) = nan;
  g.finalenginell = nan;
  MarkStdErrNotComputed(a.stderrtable, g.npackglobal);
  if (g.iflagwhichstderr == 3) g.iflagwhichstderr = 1;
  if (myid == 0) {
    EngineLog log;
    log.Line("MANUAL STOP");
    log.Line("stop.txt found in the start-up; the estimates are the initial ones, their "
             "likelihood not computed");
  }
  if (llbysub) WriteLLbySub();
  EngineFinalReport(a.stderrtable, a.name, a.maxiter, nan);
  // The random effects handed back are those zeros; no nonparametric step.
  const long long n = static_cast<long long>(*a.neta) * *a.nsubj;
  if (a.etaout)
    for (long long i = 0; i < n && i < g.etatable.size(); ++i) a.etaout[i] = 0.0;
  if (release) release();
  EngineFinishProcesses();
  NormalExitRecord(a.name);
}
