// The end of an iterated two-stage run: stop handling, the best vector
// restored and its etas settled once more (after a stop request, the etas
// settled there when it was stored), the report (this engine computes no
// standard errors), and the end of every process but the first.
#include <cmath>
#include <cstdio>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/FrozenOmega.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/StopRequest.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineEmRun.h"
#include "engines/conditional/EngineLaglRun.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "ode/FortranFormat.h"
#include "engines/sampling/UninformedColumns.h"

It2sEngineVariables it2senginevariables;

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;


// End steps 1 and 2.
void StopHandling() {
  StopWatcherOffTogether();
  if (g.iflagwhichstderr == 3) g.iflagwhichstderr = 1;
  if (saveearlyvars.globalstop == 0) return;
  saveearlyvars.globalstop = 0;
  saveearlyvars.stopforwritecheck = 1;
  g.iexitcode = 6;
  g.iflagilswt = 0;
  if (myid == 0) {
    EngineLog log;
    log.Line("MANUAL STOP");
    log.Line("User pushed stop button in UI");
  }
}

// End step 3: the best vector and its eta tables.
void RestoreBest(EmRun& r) {
  getbestvecx(&r.bestll, g.xbestloglike.data(), &r.npack);
  int ld = g.leneta > 0 ? g.leneta : 1;
  unpackparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.xbestloglike.data(), &ld);
  holdfrozenomega();
  if (g.leneta > 0) {
    int ne = g.leneta;
    choltofull(g.omegalchol.data(), &ld, g.omega.data(), &ld, &ne);
  }
  updatedecomp();
  settheta_(g.theta.data());
  if (allowgaussianfit_() == 1) {
    g.sigmalchol = g.theta(g.ntheta);
    g.sigmasq = g.sigmalchol * g.sigmalchol;
  } else {
    g.sigmalchol = g.sigmasq = 1.0;
  }
  setmainstdev_(&g.sigmalchol);
}

// After a stop request the best point's stage results (its settled etas,
// their deviations and the subjects' shares), which RestoreBest brought back
// with it from the best-vector store, stand with its -LL: settling the etas
// there once more would only recompute them, two or more passes over every
// subject. False when nothing was stored (the etas are settled then).
bool KeepBestStage(EmRun& r) {
  if (saveearlyvars.stopforwritecheck == 0 || !(r.bestll < 1e100) ||
      !g.etatablebest.created())
    return false;
  r.lastvalue = r.bestll;
  Console(Record().Text("stopped: the etas settled at the best point are kept"));
  return true;
}

// End steps 4 to 6.
void FinalStabilisation(EmRun& r) {
  if (!KeepBestStage(r)) {
    Console(Record().Text("final blup stabilization"));
    std::fflush(stdout);
    EmStabilise(false, &r.lastvalue);
  }
  r.bestll = r.lastvalue;
  g.finalenginell = -r.lastvalue;
  Console(Record().Text("final best loglike = ").Real(r.bestll));
  int phase = 3;
  integrationerrormessage(&phase);
  g.tenginerun = ProcessorSeconds() - r.t0;
  if (myid == 0) {
    EngineLog log;
    log.Record(Record().Text("final best loglike after blup stabilization = ").Real(r.bestll));
    log.Empty();
    log.Line("final parameter vector");
    for (int i = 1; i <= r.npack; ++i)
      log.Line(fortfmt::IntField(i, 5) + fortfmt::FixedField(g.xbestloglike(i), 16, 8));
    log.Empty();
    log.Line("note: no standard error computation");
    log.Line("available with this engine");
    log.Empty();
  }
  Console(Record());
  Console(Record().Text("Elapsed Engine Run Time = ").Text(fortfmt::FixedField(g.tenginerun, 14, 3)));
  Console(Record());
  std::fflush(stdout);
}

}  // namespace

bool EmStabilise(bool stopTests, double* value) {
  double previous = 1e100, v = 0;
  int mode = 1;
  for (int pass = 1; pass <= 20; ++pass) {
    estblups(&mode, &v);
    if (stopTests && saveearlyvars.globalstop != 0) return false;
    *value = v;
    if (std::fabs(v - previous) <= 0.001) break;
    previous = v;
  }
  return true;
}

void EmEndStoppedInStartUp(EmRun& r) {
  EndStoppedInStartUp(r, r.t0, false,
                      [] { it2senginevariables.xcurrenteng2.release("xcurrenteng2"); });
}

void EmWrapUp(EmRun& r) {
  StopHandling();
  RestoreBest(r);
  FinalStabilisation(r);
  EngineBarrier();
  globalblups2();
  judgefitteduninformed();
  EngineFinalReport(r.stderrtable, r.name, r.maxiter, -r.lastvalue);
  EngineBarrier();
  EngineEtasAndNonparametricStep(r.neta, r.nsubj, r.etaout);
  it2senginevariables.xcurrenteng2.release("xcurrenteng2");
  EngineFinishProcesses();
  Console(Record().Text("Normal exit from IT2S engine, exit code=").Int(g.iexitcode));
  std::fflush(stdout);
}
