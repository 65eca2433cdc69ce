// The end of a ZUDOD run: the stop request handled (the last completed
// iterate brought back), the check of the active thetas, the termination
// block of the log, the standard errors at the final estimates, the
// posterior means as the final random effects, "posteriors.dat", the final
// report and the optional nonparametric step, and the end of every process
// but the first.
#include <cstdio>
#include <string>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/StopRequest.h"
#include "engine/PosteriorFile.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/sampling/ZudodRun.h"
#include "engines/sampling/UninformedColumns.h"
#include "ode/FortranFormat.h"

using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;

// Step 44.
void TerminationBlock() {
  if (myid != 0) return;
  EngineLog log;
  if (saveearlyvars.stopforwritecheck != 0) {
    log.Line(Record().Text("MANUAL STOP").Str());
    log.Line(Record().Text("User manually stopped the execution").Str());
  }
  log.Empty();
  log.Line(Record().Text("ZUDOD engine terminated").Str());
  log.Record(Record().Text("exit code=").Int(g.iexitcode));
  if (g.iexitcode == 1) {
    log.Line(Record().Text("ZUDOD convergence achieved").Str());
    log.Empty();
    log.Record(Record().Text("average LL last iconvlen=10 iterations =").Real(-z.avelast10));
    log.Record(Record().Text("average LL previous iconvlen=10 iters  =").Real(-z.aveprev10));
    log.Empty();
    log.Line(Record().Text("Last 2*iconvlen=20 iters resulted in no significant LL improvement").Str());
    log.Empty();
    log.Line(Record().Text("The parameter values obtained in the last iteration are used as the "
                           "final parameter estimates, ").Str());
    log.Line(Record().Text(" and the corresponding -LL value is used as the final ZUDOD -LL value.")
                 .Str());
  }
  log.Record(Record().Text("The final ZUDOD -LL value =").Real(-z.acclike).Text(" NSAMPLES=")
                 .Int(g.nsampset));
  log.Empty();
}

// Steps 45 and 46: the standard errors at the final estimates, which they
// leave as they were; none after a stop request.
void StandardErrors(ZudodRun& r) {
  const double t = ProcessorSeconds();
  const bool stopped = saveearlyvars.stopforwritecheck != 0;
  if (!stopped) {
    saverestorevalues(&r.stored);
    if (isstopon_() == 0) stopon_();
    standarderrorzudod(r.stderrtable);
    StopWatcherOffTogether();
    loadrestorevalues(&r.stored);
    // The score differences leave the model at their last trial thetas (on a
    // process that met no subject since, until the report reads them).
    settheta_(g.theta.data());
    setmainstdev_(&g.sigmalchol);
    if (saveearlyvars.globalstop != 0 && myid == 0) {
      Record().Text("StopEarly was requested during SE calculation").Write(stdout);
      EngineLog log;
      log.Record(Record().Text("StopEarly was requested during SE calculation"));
    }
  }
  EngineBarrier();
  if (stopped || saveearlyvars.globalstop != 0) {
    const long long n = 3LL * g.npackglobal * g.npackglobal;
    for (long long i = 0; i < n; ++i) r.stderrtable[i] = 0.0;
    if (n > 0) r.stderrtable[0] = -1.0;
    saveearlyvars.globalstop = 0;
  }
  g.tstderrrun = ProcessorSeconds() - t;
}

void ReleaseArrays() {
  releasevariableszudod();
  g.xmusub.release("xmusub");
  g.xmusubnew.release("xmusubnew");
}

// The -LL at the end may exceed that of the first E step by this much before
// the fit counts as made worse: the sampling error of two estimates by
// importance sampling, far below what a fit that went wrong loses.
constexpr double kLikelihoodSlack = 1.0;

// An end above where the iterations started: the first E step's -LL, at the
// initial estimates (or at the thetas of a MAP-NP start, which never lie
// above them). The warning gives both figures; an end that claimed
// convergence or its iteration limit becomes untrusted (8).
void JudgeAgainstStart(const ZudodRun& r) {
  if (*r.maxiter == 0 || g.iexitcode == 6 || g.loopcounter < 2) return;
  const double start = -z.histll(1), end = -z.acclike;
  if (!EngineSameDecision(end > start + kLikelihoodSlack)) return;
  if (g.iexitcode >= 1 && g.iexitcode <= 4) g.iexitcode = 8;
  EngineWarning("ZUDOD's -LL at its end, " + fortfmt::CText("%.6g", end) +
                ", is above the -LL of its first E step, " + fortfmt::CText("%.6g", start) +
                " (at the initial estimates, or where a MAP-NP start moved them; both by "
                "importance sampling): the fit ended worse than it started, and its estimates "
                "cannot be trusted (ReturnCode = " + std::to_string(g.iexitcode) +
                "). Check the model and its initial estimates, or try another method.");
}

}  // namespace

void ZudodEndStoppedInStartUp(ZudodRun& r) {
  EndStoppedInStartUp(r, r.t0, false, [] {
    ReleaseArrays();
    closezudodhistory();
  });
}

void ZudodWrapUp(ZudodRun& r) {
  r.tEnd = ProcessorSeconds();
  // The end probe of the variances and the check of the active thetas
  // integrate every subject again at the estimates, some passes of the E
  // step: they are the check of the fit's end, and the watcher stays on for
  // them. A stop request there, or one some process saw at the end of the
  // iterations, ends the fit as a stop in the iterations does: at the last
  // complete E step, exit code 6.
  {
    StopPhaseScope phase(kStopInEndCheck);
    if (!StopRequestedTogether()) zudodprobeend(r);
    if (!StopRequestedTogether()) zudodcheckactivethetas(r);
  }
  // The check's collective calls took every request made during it.
  if (isstopon_() != 0) stopoff_();
  saveearlyvars.stopforwritecheck = saveearlyvars.globalstop;
  if (saveearlyvars.globalstop != 0) {
    g.iexitcode = 6;
    saveearlyvars.globalstop = 0;
    loadrestorevalues(&r.stored);
  }
  // Thetas the regression held for want of information are named.
  judgeuninformedthetas();
  JudgeAgainstStart(r);
  settheta_(g.theta.data());
  setmainstdev_(&g.sigmalchol);
  EngineBarrier();
  int ld = g.leneta > 0 ? g.leneta : 1, np = z.npack;
  packparameters1_(g.theta.data(), g.omega.data(), &g.sigmalchol, g.x.data(), &ld, &np);
  g.itrmcdcommon = g.iexitcode;
  TerminationBlock();
  EngineBarrier();
  StandardErrors(r);
  // After a stop the history ends at the iteration whose E step was brought
  // back (the stopped one recorded nothing).
  const int last = saveearlyvars.stopforwritecheck != 0 ? r.stored.iteration : g.loopcounter;
  if (myid == 0) {
    ZudodConsole(Record().Text("histll="));
    for (int i = 1; i <= last && i <= z.histll.size(); ++i)
      ZudodConsole(Record().Int(i).Real(z.histll(i)));
  }
  for (int s = 1; s <= g.nsub; ++s)
    for (int k = 1; k <= g.leneta; ++k) g.etatable(k, s) = z.eta_mean2(k, s);
  if (myid == 0) {
    ZudodConsole(Record().Text("iexitcode = ").Int(g.iexitcode));
    int ns = g.nsub, ne = g.leneta;
    qrpostwrite(&ns, &ne, z.eta_mean2.data());
  }
  EngineBarrier();
  g.tenginerun = r.tEnd - r.t0;
  ZudodConsole(Record().Text("acclike=").Real(z.acclike));
  ZudodConsole(Record().Text("refloglike=").Real(-z.acclike));
  std::fflush(stdout);
  EngineBarrier();
  g.finalenginell = z.acclike;
  EngineFinalReport(r.stderrtable, r.name, r.maxiter, z.acclike);
  EngineEtasAndNonparametricStep(r.neta, r.nsubj, r.etaout);
  ReleaseArrays();
  closezudodhistory();
  // Every process holds the same per-subject values (the E step shares the
  // samples, not the subjects): only the first one's enter the closing sum.
  if (myid != 0)
    for (int s = 1; s <= g.nsub; ++s) g.blupllsub(s) = 0.0;
  EngineFinishProcesses();
  ZudodConsole(Record().Text("Normal exit from ZUDOD engine, exit code=").Int(g.iexitcode));
  std::fflush(stdout);
}
