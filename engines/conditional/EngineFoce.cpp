// The Lindstrom-Bates FOCE engine (method 3, the default): each iteration
// re-estimates the subjects' etas until their total settles, then moves all
// population parameters at once on the problem linearised about those etas.
// The iterations end when the gap between the linearised objective at the
// start and at the end of a theta step closes to 0.001, after five
// iterations without a smaller gap, or at the iteration limit. The objective
// (the linearised one with the etas settled at the point) is taken at every
// iteration's start, and the best point so far is the result; unless the
// iteration limit or a stop request ended the iterations, the objective is
// then minimised directly from that point (EngineFoceDirect.cpp), and the
// end checked by the iterations run again from it (EngineFoceRevisit.cpp).
#include <cmath>
#include <cstdio>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoceRun.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/ThetaStep.h"
#include "ode/FortranFormat.h"
#include "engine/StopRequest.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/sampling/UninformedColumns.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

// The single-precision 0.001 of the gap tests.
constexpr double kGapTol = 0.0010000000474974513;



void SetEngineFlags() {
  g.iflagilswt = 0;
  foceenginevariables.ilbopt = 1;
  foceenginevariables.ilbhess = 0;
  foceenginevariables.ilbdirect = 0;
  g.idengine = 3;
  g.loopcounter = 0;
  g.iexitcode = 0;
  g.iflaginvhblup = 0;
  g.norderagq = 1;
  g.iflagfocehess = 1;
  g.iflagrelin = 0;
}

void CopyVec(double* to, const double* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

// A new best eta total: its value and the iteration's start vector.
void ReportBestBlup(FoceRun& r, double total) {
  if (!(total < r.bestblup)) return;
  r.bestblup = total;
  Console(Record().Text("new best blupLL value =").Real(total));
  for (int i = 1; i <= r.npack; ++i) Console(Record().Int(i).Real(r.xstartlb[i - 1]));
}

// The objective at the iteration's start, with the etas settled there, goes
// to the best-vector store when it is the best so far. A start above the
// best point means that the last theta step went uphill: the linearised
// problem misled it. The iterations go on (they usually come back down), but
// that point is never the result.
void KeepIfBest(FoceRun& r, double f) {
  const double best = laglenginevariables.laglbestll;
  int ieng = 0;
  putbestvecx(&f, r.xstartlb.data(), &r.npack, &ieng);
  if (f > best + kGapTol)
    Console(Record().Text("objective rose after the theta step:").Real(f).Text(" > best").Real(best));
}

// A gap smaller than the best so far (and above the tolerance) resets the
// count of iterations without progress.
bool UpdateBestGap(FoceRun& r) {
  if (!(r.gap < r.bestgap && r.gap > kGapTol)) return false;
  r.bestgap = r.gap;
  Console(Record().Text("new best gappseudoLLbest =").Real(r.bestgap));
  r.count = 0;
  r.fbest = r.fcur;
  CopyVec(g.x.data(), g.xpls.data(), r.npack);
  return true;
}

// The gap closed: the linearised iterations have settled.
bool ConvergenceEvent(FoceRun& r) {
  bool converged = std::fabs(r.gap) <= kGapTol;
  if (converged) {
    r.fbest = r.fcur;
    r.settledlinmix = std::fmin(r.settledlinmix, r.fcur);
    r.end = FoceEnd::kConverged;
    g.iexitcode = g.itrmcdcommon;
    Console(Record().Text("final LINMIX=").Real(r.fbest));
    Console(Record().Text("Exiting main loop"));
    if (myid == 0) {
      EngineLog log;
      log.Record(Record().Text("FOCE LB LL gap reduced to less than ").Real(kGapTol));
    }
  }
  EngineBarrier();
  return converged;
}

}  // namespace

bool FoceStartUp(FoceRun& r) {
  int ierr = 0;
  initializempi(&ierr);
  AliveRecord(r.name);
  SetEngineFlags();
  r.npack0 = g.npackglobal;
  initenginelogfile(r.name.c_str(), r.maxiter);
  r.t0 = ProcessorSeconds();
  BeginStoppableFit();
  initengine(r.maxiter, r.theta0, r.nth, r.omega0, r.neta, r.nsubj, r.etaout, &r.fbest);
  if (StartUpStopped()) return false;
  // The thetas the data cannot tell apart, left out of the end's probes.
  notecmatrixuninformed();
  EngineMapStart(r.neta);
  r.npack = g.npackglobal;
  r.xstartlb.assign(r.npack + 1, 0.0);
  CopyVec(g.xpls.data(), g.xbestloglike.data(), r.npack);
  int mode = 1;
  double unused = 0;
  estblupsvariables.withsd = 1;
  estblups(&mode, &unused);
  estblupsvariables.withsd = 0;
  fcnthetad2s2(&r.npack, g.xbestloglike.data(), &r.fbest);
  if (StartUpStopped()) return false;
  LastLinearisedTerms(&r.startterms);
  KeepSettledPoint(r, g.xbestloglike.data(), r.fbest);
  Console(Record());
  Console(Record().Text("initial -LL = ").Real(r.fbest));
  Console(Record());
  EngineBarrier();
  r.fcur = r.fbest;
  int ieng = 0;
  putbestvecx(&r.fbest, g.xbestloglike.data(), &r.npack, &ieng);
  r.flag = 0;
  exitcheck(r.maxiter, &r.flag);
  if (r.flag != 0) return false;
  g.loopcounter = 1;
  SetStopPhase(kStopInIterations);
  return *r.maxiter >= 1;
}

bool FoceIteration(FoceRun& r) {
  iterbeginreport(&g.loopcounter, &r.fcur);
  CopyVec(g.x.data(), g.xpls.data(), r.npack);
  CopyVec(r.xstartlb.data(), g.xpls.data(), r.npack);
  EtaStabilisation etas;
  if (!StabiliseEtas(true, &etas)) return false;
  double start = 0, unused = 0;
  // This pass's etas are the start's settled ones, and it also gives their
  // standard deviations, kept with the point should a stop end the fit here.
  estblupsvariables.withsd = 1;
  fcnlaglthetad2(&r.npack, r.xstartlb.data(), &start);
  estblupsvariables.withsd = 0;
  if (Stopped()) return false;
  KeepIfBest(r, start);
  r.lastendjudged = true;
  ReportBestBlup(r, etas.previous);
  EngineBarrier();
  r.startterms.clear();
  estthetad2s2(&r.fcur, &r.fstart, &r.fpls, &r.startterms);
  // g.x: the start the step evaluated fstart at (the step holds the etas).
  KeepSettledPoint(r, g.x.data(), r.fstart);
  if (Stopped()) return false;
  r.lastend.assign(g.xpls.data(), g.xpls.data() + r.npack);
  r.lastendjudged = false;
  writeestimatesthetaresult(&r.fcur, &r.fstart);
  fcnthetad2s2(&r.npack, g.xpls.data(), &unused);
  if (Stopped()) return false;
  iterendreport(&g.loopcounter, &r.fcur);
  r.gap = std::fabs(r.fcur - r.fstart);
  Console(Record().Text("gappseudoLL=").Real(r.gap));
  if (!UpdateBestGap(r)) {
    if (ConvergenceEvent(r)) return false;
    ++r.count;
    r.flag = 0;
    checkprogress(r.name.c_str(), &r.count, &r.flag);
    if (r.flag != 0) {
      r.end = FoceEnd::kNoProgress;
      return false;
    }
  }
  ++g.loopcounter;
  if (g.loopcounter <= (r.lastiteration > 0 ? r.lastiteration : *r.maxiter)) return true;
  r.end = FoceEnd::kLimit;
  return false;
}

void engine7foce(int* maxiter, double* theta0, int* nth, double* omega0, int* neta, int* nsubj,
                 double* etaout, double* stderrtable) {
  FoceRun r;
  r.Set(maxiter, theta0, nth, omega0, neta, nsubj, etaout, stderrtable, "FOCE LB");
  if (FoceStartUp(r)) {
    while (FoceIteration(r)) {
    }
    if (!Stopped()) FoceLastStepEnd(r);
    if (!Stopped()) FoceMinimiseDirectly(r);
    if (!Stopped()) FoceRevisitEnd(r);
  }
  if (saveearlyvars.stopinstartup != 0) return EndStoppedInStartUp(r, r.t0, true);
  FoceWrapUp(r);
}
