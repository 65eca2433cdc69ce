// The wrap-up of the Lindstrom-Bates engine: back to the best point visited,
// "LLbysub.dat", the standard errors, the final eta estimation, the report
// and the end of the processes.
#include <cstdio>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/StopRequest.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoceRun.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "ode/FortranFormat.h"
#include "engines/sampling/UninformedColumns.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;


void LogManualStop() {
  if (saveearlyvars.stopforwritecheck == 0 || myid != 0) return;
  EngineLog log;
  log.Line(Record().Text("MANUAL STOP").Str());
  log.Line(Record().Text("User pushed stop button in UI").Str());
}

// The best point's etas settled again and its objective evaluated there;
// the store keeps the lower of the two values with its own etas and subject
// values, so that the terminal objective is never above a point the engine
// visited and "LLbysub.dat" adds up to it.
void SettleBestPointAgain(FoceRun& r) {
  ParametersFromPacked(g.xbestloglike.data());
  EtaStabilisation etas;
  StabiliseEtas(false, &etas);
  double settled = 0;
  fcnthetad2s2(&r.npack, g.xbestloglike.data(), &settled);
  int ieng = 0;
  putbestvecx(&settled, g.xbestloglike.data(), &r.npack, &ieng);
  getbestvecx(&r.fbest, g.xbestloglike.data(), &r.npack);
}

// The best point the engine visited (the store's), its etas settled again
// unless a stop request ended the fit, "LLbysub.dat" with each subject's
// Lindstrom-Bates term at that point (which sum to the reported objective),
// and the terminal objective. A stop in the iterations ends the fit at the
// best point they settled, with the terms, etas and standard deviations of
// its evaluation (EndAtSettledPoint): no subject is searched or run again.
// A stop after them (in the direct minimisation or the end checks) ends it
// at the store's point, whose etas its evaluation settled: settling them
// again would be two or more passes over every subject to find the same
// point, on a large study most of what the stop cost; its objective is
// taken from the subjects' terms there.
void RestoreEnvLinmixSolution(FoceRun& r) {
  Console(Record().Text("old refloglike = ").Real(r.fbest));
  const bool stopped = saveearlyvars.stopforwritecheck != 0;
  const bool settled = stopped && r.end == FoceEnd::kNone && EndAtSettledPoint(r);
  if (!settled) {
    getbestvecx(&r.fbest, g.xbestloglike.data(), &r.npack);
    if (!stopped) SettleBestPointAgain(r);
  }
  ParametersFromPacked(g.xbestloglike.data());
  if (!settled) {
    // After a stop the subjects' expansions are those of the last point the
    // fit evaluated (a trial or probe point, or one the stop cut short), not
    // the kept point's: each subject is linearised again at the point and
    // etas kept (one run of its model, no search).
    const int relin = g.iflagrelin;
    if (stopped) g.iflagrelin = 1;
    r.lbterms = LinearisedTermsBySubject();
    g.iflagrelin = relin;
  }
  EngineBarrier();
  for (int s = 1; s <= g.nsub; ++s) g.blupllsub(s) = r.lbterms[s - 1];
  int ns = g.nsub;
  globalvec(g.blupllsub.data(), &ns);
  if (stopped) {
    // The value the store kept may be one its point was judged by before
    // the etas settled (an eta pass's running total): the objective
    // reported is the Lindstrom-Bates one at the point and etas kept, the
    // sum of the subjects' terms, and the store holds it from now on.
    double sum = 0;
    for (int s = 1; s <= g.nsub; ++s) sum += g.blupllsub(s);
    r.fbest = laglenginevariables.laglbestll = sum;
  }
  Console(Record().Text("new refloglike=").Real(r.fbest));
  WriteLLbySub();
  int nobs = g.nobstotal;
  const double els = elsnmobj(&r.fbest, &nobs);
  if (myid == 0) {
    EngineLog log;
    Record().Text("Terminal Lindstrom-Bates FOCE objective value=").Real(r.fbest).Write(stdout);
    log.Record(Record().Text("Terminal Lindstrom-Bates FOCE objective value=").Real(r.fbest));
    Record().Text("Equivalent ELS=").Real(els).Write(stdout);
    log.Record(Record().Text("Equivalent ELS=").Real(els));
  }
  EngineBarrier();
  ParametersFromPacked(g.xbestloglike.data());
  for (int i = 1; i <= r.npack; ++i) {
    g.xpls(i) = g.xbestloglike(i);
    g.typx(i) = g.typxbestloglike(i);
  }
}

void StandardErrorsUnlessStopped(FoceRun& r) {
  if (saveearlyvars.stopforwritecheck != 0) {
    g.iexitcode = 6;
    return;
  }
  if (isstopon_() == 0) stopon_();
  const double t = ProcessorSeconds();
  EngineStandardErrors(r.npack, g.xbestloglike.data(), r.stderrtable);
  g.tstderrrun = ProcessorSeconds() - t;
  int phase = 2;
  if (g.iflagstderr != 0) integrationerrormessage(&phase);
  StopWatcherOffTogether();
  if (saveearlyvars.globalstop != 0 && myid == 0) {
    Record().Text("StopEarly was requested during SE calculation").Write(stdout);
    EngineLog log;
    log.Record(Record().Text("StopEarly was requested during SE calculation"));
  }
}

// The final etas, their standard deviations and the eta table handed back.
// The settled point a stopped fit ends at holds them already (the store's
// tables): the pass would compute the same Hessians at the same etas.
void FinalEtas(FoceRun& r) {
  g.iflaginvhblup = 1;
  g.isinglesub = 0;
  Console(Record().Text("put shrinkage data into etasdtable"));
  int mode = 0;
  double unused = 0;
  if (!r.bestwithsd) estblups(&mode, &unused);
  globalblups2();
  g.stdvec = g.sigmalchol;
  setmainstdev_(&g.sigmalchol);
  const long long n = static_cast<long long>(g.nsub) * g.leneta;
  for (long long i = 1; i <= n; ++i) r.etaout[i - 1] = g.etatable(i);
}

}  // namespace

void FoceWrapUp(FoceRun& r) {
  g.tenginerun = ProcessorSeconds() - r.t0;
  iterlimitachieved(r.maxiter, &r.fcur, &r.fstart);
  StopWatcherOffTogether();
  saveearlyvars.stopforwritecheck = saveearlyvars.globalstop;
  saveearlyvars.globalstop = 0;
  LogManualStop();
  RestoreEnvLinmixSolution(r);
  int phase = 3;
  integrationerrormessage(&phase);
  StandardErrorsUnlessStopped(r);
  EngineBarrier();
  getbestvecx(&r.fbest, g.xbestloglike.data(), &r.npack);
  if (saveearlyvars.globalstop != 0 || saveearlyvars.stopforwritecheck != 0) {
    MarkStdErrNotComputed(r.stderrtable, r.npack0);
    if (g.iflagwhichstderr == 3) g.iflagwhichstderr = 1;
    saveearlyvars.globalstop = 0;
  }
  ParametersFromPacked(g.xbestloglike.data());
  FinalEtas(r);
  // The final eta pass left its FOCE-ELS terms: the report's per-subject
  // table takes the Lindstrom-Bates ones of the reported point.
  if (r.lbterms.size() == static_cast<std::size_t>(g.nsub))
    for (int s = 1; s <= g.nsub; ++s) g.blupllsub(s) = r.lbterms[s - 1];
  int nobs = g.nobstotal;
  Console(Record().Text("best FOCELogLike, ELS=").Real(r.fbest).Real(elsnmobj(&r.fbest, &nobs)));
  for (int i = 1; i <= r.npack; ++i) Console(Record().Int(i).Real(g.xbestloglike(i)));
  EngineBarrier();
  judgefitteduninformed();
  g.finalenginell = -r.fbest;
  EngineFinalReport(r.stderrtable, r.name, r.maxiter, -r.fbest);
  EngineNonparametricStep(r.neta, r.nsubj, r.etaout);
  EngineBarrier();
  EngineFinishProcesses();
  NormalExitRecord(r.name);
}
