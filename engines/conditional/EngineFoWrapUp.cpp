// The wrap-up of the first-order engine: standard errors at the reported
// point, the post-hoc eta estimation, the report and the end of the
// processes. The -LL reported (and finalenginell) is the objective of the
// reported point, never that of a later point the loop evaluated.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/StopRequest.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoRun.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/ThetaStep.h"
#include "ode/FortranFormat.h"
#include "engines/sampling/UninformedColumns.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

void StopMessage() {
  if (saveearlyvars.globalstop == 0 || myid != 0) return;
  Record().Text("StopEarly was requested during SE calculation").Write(stdout);
  EngineLog log;
  log.Record(Record().Text("StopEarly was requested during SE calculation"));
}

// Standard errors at xbestloglike, then the parameter state put back there by
// one more evaluation, whose value is the reported objective.
void StandardErrorsAndRestore(FoRun& r) {
  const double t = ProcessorSeconds();
  EngineStandardErrors(r.npack, g.xbestloglike.data(), r.stderrtable);
  if (saveearlyvars.globalstop == 0) {
    fcnthetad2s2(&r.npack, g.xbestloglike.data(), &r.fbestpoint);
    r.fcur = r.fbestpoint;
  }
  g.tstderrrun = ProcessorSeconds() - t;
  int phase = 2;
  if (g.iflagstderr != 0) integrationerrormessage(&phase);
  StopMessage();
}

// After a stop request: the point a stopped theta step's minimiser had
// reached, or the end of a step whose evaluation the stop cut short, its
// objective evaluated (or taken from its evaluation by the minimiser, when
// that is still held) and offered to the store.
void KeepStoppedStepPoint(FoRun& r) {
  if (!StoppedThetaStepPoint() && !r.unjudgedend) return;
  std::vector<double> x(g.xpls.data(), g.xpls.data() + r.npack), terms;
  double f = 0;
  if (!HeldFirstOrderTerms(x.data(), &terms, &f)) fcnthetad2s2(&r.npack, x.data(), &f);
  OfferToStore(r, f, x.data());
  if (myid == 0) Record().Text("objective where the stopped theta step got to =").Real(f).Write(stdout);
}

// After a stop: the best point of the store, its objective and eta table.
void TakeBestStored(FoRun& r) {
  MarkStdErrNotComputed(r.stderrtable, r.npack0);
  if (g.iflagwhichstderr == 3) g.iflagwhichstderr = 1;
  getbestvecx(&r.fcur, g.xbestloglike.data(), &r.npack);
  r.fbestpoint = r.fcur;
  ParametersFromPacked(g.xbestloglike.data());
  saveearlyvars.globalstop = 0;
}

// The etas of every subject at zero, where the iterations hold them (a stop
// can cut short the pass that zeroes them).
void EtasAtZero() {
  for (long long i = 1; i <= g.etatable.size(); ++i) g.etatable(i) = 0.0;
}

// A stop request (in the iterations or the standard errors) asked for the
// run to end: the post-hoc search of every subject's etas from zero, which
// on a large study costs many times an evaluation of the objective, is not
// made; the etas stay at zero, as the first-order iterations hold them.
void PostHocNotEstimated() {
  if (myid != 0) return;
  const Record line =
      Record().Text("Post hoc etas not estimated (stop request): every eta is reported at zero");
  line.Write(stdout);
  EngineLog log;
  log.Record(line);
  std::fflush(stdout);
}

// The reported objective and packed vector on the console, as the
// Lindstrom-Bates engine shows its own.
void ReportFinalPoint(FoRun& r) {
  if (myid != 0) return;
  int nobs = g.nobstotal;
  Record().Text("best FO -LL, ELS=").Real(r.fbestpoint).Real(elsnmobj(&r.fbestpoint, &nobs))
      .Write(stdout);
  for (int i = 1; i <= r.npack; ++i) Record().Int(i).Real(g.xbestloglike(i)).Write(stdout);
  std::fflush(stdout);
}

}  // namespace

void FoWrapUp(FoRun& r) {
  // A request some process saw since the last collective check (the
  // watcher is still on) ends the iterations too.
  StopRequestedTogether();
  saveearlyvars.stopforwritecheck = saveearlyvars.globalstop;
  saveearlyvars.globalstop = 0;
  g.tenginerun = ProcessorSeconds() - r.t0;
  if (saveearlyvars.stopforwritecheck != 0) {
    g.iexitcode = 6;
    if (myid == 0) {
      EngineLog log;
      log.Line(Record().Text("MANUAL STOP").Str());
      log.Line(Record().Text("User pushed stop button in UI").Str());
    }
    if (isstopon_() != 0) stopoff_();
    KeepStoppedStepPoint(r);
  } else {
    iterlimitachieved(r.maxiter, &r.fcur, &r.fstart);
    StandardErrorsAndRestore(r);
    StopWatcherOffTogether();
  }
  EngineBarrier();
  const bool stopped = saveearlyvars.globalstop != 0 || saveearlyvars.stopforwritecheck != 0;
  if (stopped) TakeBestStored(r);
  if (isstopon_() != 0) stopoff_();
  // FO's terms with every eta at zero, as in the iterations.
  // After a stop the reported point is one whose evaluation was offered to
  // the store (the start, an iteration's end, where the stopped theta step
  // got to): its terms are held, and a pass over the subjects to compute
  // them again is saved.
  std::vector<double> foTerms;
  if (stopped) {
    EtasAtZero();
    if (r.heldx == std::vector<double>(g.xbestloglike.data(), g.xbestloglike.data() + r.npack))
      foTerms = r.heldterms;
  }
  if (foTerms.empty()) foTerms = LinearisedTermsBySubject();
  if (stopped)
    PostHocNotEstimated();
  else
    posthocblupscalculation(&r.fbestpoint);
  for (int s = 1; s <= g.nsub; ++s) g.blupllsub(s) = foTerms[s - 1];
  int phase = 3;
  integrationerrormessage(&phase);
  globalblups2();
  const long long n = static_cast<long long>(g.nsub) * g.leneta;
  for (long long i = 1; i <= n; ++i) r.etaout[i - 1] = g.etatable(i);
  setmainstdev_(&g.sigmalchol);
  ReportFinalPoint(r);
  judgefitteduninformed();
  g.finalenginell = -r.fbestpoint;
  EngineFinalReport(r.stderrtable, r.name, r.maxiter, -r.fbestpoint);
  if (g.iflagnp > 0) {
    EngineNonparametricStep(r.neta, r.nsubj, r.etaout);
    EngineBarrier();
  }
  EngineFinishProcesses();
  NormalExitRecord(r.name);
}

void posthocblupscalculation(double* ffo) {
  g.isinglesub = 0;
  g.iflaginvhblup = 1;
  if (myid == 0) {
    Record().Text("compute stabilized blups and ").Write(stdout);
    Record().Text("blup-centered FO value").Write(stdout);
  }
  EngineBarrier();
  EtaStabilisation etas;
  if (!StabiliseEtas(true, &etas)) return;
  if (!etas.settled && myid == 0)
    Record().Text("blups not stabilized in 20 iterations").Write(stdout);
  if (myid == 0) {
    EngineLog log;
    log.Empty();
    if (!etas.settled) {
      Record().Text("failed to converge blups ").Write(stdout);
      Record().Text(" blup values may not be meaningful").Write(stdout);
      log.Record(Record().Text("failed to converge blups "));
      log.Record(Record().Text("blup values may not be meaningful"));
    }
    g.nobstotal = g.newsub(g.nsub + 1) - 1;
    double b = etas.last;
    const Record title = Record().Text("Post hoc (blup) calculation at terminal FO parameters:");
    const Record r1 = Record().Text("FOCE ELS -LL OBJ value at terminal FO parameters = ").Real(b);
    const Record r2 = Record()
                          .Text("FOCE ELS NM OFV  value at terminal FO parameters = ")
                          .Real(elsnmobj(&b, &g.nobstotal));
    const Record r3 = Record()
                          .Text("FO NM OFV        value at terminal FO parameters = ")
                          .Real(elsnmobj(ffo, &g.nobstotal));
    log.Record(title);
    log.Empty();
    log.Record(r1);
    log.Record(r2);
    log.Record(r3);
    Record().Write(stdout);
    title.Write(stdout);
    Record().Write(stdout);
    r1.Write(stdout);
    r2.Write(stdout);
    r3.Write(stdout);
    Record().Write(stdout);
    std::fflush(stdout);
  }
  EngineBarrier();
}
