// The naive pooled engine after its iterations: the iteration-limit report,
// the standard errors, the variance inflation factors, the final objective,
// the caller's omega put back, the final report and the end of MPI.
#include <cmath>
#include <string>

#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/OmegaHelpers.h"
#include "engine/StopRequest.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/NaivePooledRun.h"
#include "engines/sampling/UninformedColumns.h"

using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;


void ManualStopReport() {
  g.iexitcode = 6;
  if (myid == 0) {
    EngineLog log;
    log.Line("MANUAL STOP");
    log.Line("User pushed stop button in UI");
  }
}

// The watcher is on from the iterations to the end of the variance
// inflation factors.
void StandardErrorStep(double* stderrtable) {
  int n = g.ntheta;
  standarderrornp(&n, stderrtable);
  int phase = 2;
  integrationerrormessage(&phase);
  if (saveearlyvars.globalstop && myid == 0) {
    const std::string line = "StopEarly was requested during SE calculation";
    NpConsole(Record().Text(line).Str());
    EngineLog log;
    log.Record(Record().Text(line));
  }
}

void FinalObjective(NaivePooledRun& r) {
  if (allowgaussianfit_() == 1) {
    g.sigmasq = g.theta(g.ntheta) * g.theta(g.ntheta);
    g.sigmalchol = g.stdvec = std::sqrt(g.sigmasq);
  }
  settheta_(g.theta.data());
  fcntheta1_(&g.ntheta, g.theta.data(), &r.objold);
  double elsobj = elsnmobj(&r.objold, &g.nobstotal);
  NpConsole("");
  NpConsole(Record().Text("final -LL from fcntheta1 in engine6=").Real(r.objold).Str());
  NpConsole(Record().Text("final ELSOBJ=").Real(elsobj).Str());
  NpConsole("");
  EngineBarrier();
}

// Each subject's share of the final -LL, for the report's per-subject table
// (the engine estimates no etas, so nothing else fills it).
void SubjectShares() {
  if (myid != 0) return;
  for (int s = 1; s <= g.nsub; ++s) g.blupllsub(s) = 0.0;
  if (g.nsub > 0) fcntheta1bysub_(&g.ntheta, g.theta.data(), g.blupllsub.data());
}

void RestoreCallersOmega(NaivePooledRun& r, int neta) {
  for (int j = 1; j <= g.leneta; ++j)
    for (int i = 1; i <= g.leneta; ++i) g.omega(i, j) = g.omegalchol(i, j) = 0.0;
  for (int j = 1; j <= neta && j <= g.leneta; ++j)
    for (int i = 1; i <= neta && i <= g.leneta; ++i)
      g.omega(i, j) = r.saveomega[(std::size_t)(j - 1) * neta + (i - 1)];
  if (g.leneta > 0) updatedecomp();
}

}  // namespace

void NpWrapUp(NaivePooledRun& r, int* maxiter, int* neta, double* etaout,
              double* stderrtable) {
  // A request some process saw since the last collective check (the
  // watcher has been on since the iterations).
  StopRequestedTogether();
  saveearlyvars.stopforwritecheck = saveearlyvars.globalstop;
  saveearlyvars.globalstop = 0;
  iterlimitachieved(maxiter, &r.obj, &r.objold);
  g.tenginerun = NaivePooledCpuSeconds() - r.cpuStart;
  // -99 marks "not computed" in the standard-error area: a 0 would read as a
  // standard error.
  MarkStdErrNotComputed(stderrtable, g.npackglobal);
  for (int k = 1; k <= g.stderrtable_vinf.size(); ++k) g.stderrtable_vinf(k) = 0.0;
  if (saveearlyvars.stopforwritecheck)
    ManualStopReport();
  else
    StandardErrorStep(stderrtable);
  EngineBarrier();
  // The variance inflation factors, a standard error of sorts, are not
  // computed after a stop request (in the iterations or the standard
  // errors), which leaves no standard errors and no VIFParm.csv or
  // VIFObs.csv: on a large study their linearisation of every subject was
  // most of what the stop cost.
  if (!saveearlyvars.stopforwritecheck && !saveearlyvars.globalstop) {
    varianceinflationfactornp(&r.npack, stderrtable);
    int phase = 4;
    integrationerrormessage(&phase);
  }
  // The final objective and the subjects' shares are the report's own: a
  // request from now on has nothing left to end.
  StopWatcherOffTogether();
  // No standard errors after a stop. A request during the standard errors
  // (those that were asked for, and the factors after them): the estimates
  // and the exit code stand. Otherwise, in the factors, a stop of the fit
  // after its iterations: it ends at the point they reached, exit code 6.
  if (Stopped() || saveearlyvars.stopforwritecheck) {
    MarkStdErrNotComputed(stderrtable, g.npackglobal);
    if (g.iflagwhichstderr == 3) g.iflagwhichstderr = 1;
    if (!saveearlyvars.stopforwritecheck && saveearlyvars.stopphase != kStopInStdErrors) {
      saveearlyvars.stopforwritecheck = 1;
      ManualStopReport();
    }
  }
  saveearlyvars.globalstop = 0;

  FinalObjective(r);
  SubjectShares();
  RestoreCallersOmega(r, *neta);
  if (allowgaussianfit_() > 0) setmainstdev_(&g.sigmalchol);
  const long long ne = (long long)g.nsub * g.leneta;
  for (long long k = 0; k < ne; ++k) etaout[k] = g.etatable.data()[k];

  judgefitteduninformed();
  double ll = -r.objold;
  writecheck(stderrtable, &g.idengine, kNaivePooledName, maxiter, &ll);
  g.finalenginell = -r.objold;
  logfinal();
  EngineMpiFinalize();
}

void NpNormalExit(NaivePooledRun& r) {
  NpConsole(Record().Text(std::string("Normal exit from ") + kNaivePooledName + " engine").Str());
  NpConsole(Record().Text("Exit code=").Int(g.iexitcode).Str());
  r.saveomega.clear();
}
