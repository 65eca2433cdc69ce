// The first-order engine (method 4): every subject's model linearised about
// eta = 0 at every evaluation, the etas held at zero during the iterations,
// all population parameters moved at once by the theta step. It stops when
// the gap between the objective at the start and at the end of a theta step
// falls below 0.001, after five iterations without a smaller gap, or at its
// iteration limit; where the gap closed, the end is checked
// (EngineFoEndCheck.cpp) and the iterations go on from a lower point that
// the check finds. The etas are estimated once, after the fit.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EndVerdict.h"
#include "engine/EngineFramework.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/MinimiserStall.h"
#include "engine/TypicalSizes.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineFoRun.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/ThetaStep.h"
#include "ode/FortranFormat.h"
#include "engine/StopRequest.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/sampling/UninformedColumns.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

constexpr double kGapTol = 0.0010000000474974513;



void CopyVec(double* to, const double* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

void EtasToZero(double* f) {
  int mode = -1;
  estblups(&mode, f);
}

// The point the engine reports follows xbestloglike; its objective goes with
// it, never the objective of a later point of the loop.
void TakeAsReported(FoRun& r) {
  CopyVec(g.xbestloglike.data(), g.xpls.data(), r.npack);
  r.fbestpoint = r.fcur;
}

// Gap below the tolerance (strict): the theta step's end is the solution.
bool Converged(FoRun& r) {
  if (!(r.gap < kGapTol)) return false;
  CopyVec(g.xbestloglike.data(), g.xpls.data(), r.npack);
  fcnthetad2s2(&r.npack, g.xpls.data(), &r.fcur);
  r.fbestpoint = r.fcur;
  r.converged = true;
  g.iexitcode = g.itrmcdcommon;
  logconvergence(r.name.c_str(), &r.gap, &r.fcur);
  EngineBarrier();
  return true;
}

// After kMaxEndRestarts restarts from lower points that the checks of its
// ends found, the last one lower still.
void WarnStillLower(const FoEndFinding& e) {
  if (e.test.move.empty())
    WarnLowerPointsAfterRestarts(e.where, e.test.drop);
  else
    WarnSingleMoveAfterRestarts(e.test.parameter, e.test.move, e.test.drop);
}

}  // namespace

void OfferToStore(FoRun& r, double f, const double* x) {
  std::vector<double> copy(x, x + r.npack);
  int ieng = 0;
  putbestvecx(&f, copy.data(), &r.npack, &ieng);
  if (!r.heldx.empty() && !(f < r.heldf)) return;
  if (!HeldFirstOrderTerms(x, &r.heldterms)) return;
  r.heldx = copy;
  r.heldf = f;
}

bool FoStartUp(FoRun& r) {
  int ierr = 0;
  initializempi(&ierr);
  AliveRecord(r.name);
  EngineBarrier();
  g.idengine = 4;
  g.norderagq = 1;
  g.iexitcode = 0;
  g.iflaginvhblup = 0;
  g.iflagrelin = 1;
  g.loopcounter = 0;
  g.iflagfocehess = 1;
  r.npack0 = g.npackglobal;
  initenginelogfile(r.name.c_str(), r.maxiter);
  r.t0 = ProcessorSeconds();
  BeginStoppableFit();
  initengine(r.maxiter, r.theta0, r.nth, r.omega0, r.neta, r.nsubj, r.etaout, &r.fcur);
  if (StartUpStopped()) return false;
  // The thetas the data cannot tell apart, left out of the end's probes.
  notecmatrixuninformed();
  EngineMapStart(r.neta);
  r.npack = g.npackglobal;
  CopyVec(g.xpls.data(), g.xbestloglike.data(), r.npack);
  CopyVec(g.x.data(), g.xbestloglike.data(), r.npack);
  double unused = 0;
  EtasToZero(&unused);
  fcnthetad2s2(&r.npack, g.xbestloglike.data(), &r.fcur);
  if (StartUpStopped()) return false;
  r.fbestpoint = r.fcur;
  // The start is the point a stop request in the first iteration keeps.
  OfferToStore(r, r.fcur, g.xbestloglike.data());
  Console(Record());
  Console(Record().Text("initial -LL = ").Real(r.fcur));
  Console(Record());
  EngineBarrier();
  r.count = 0;
  r.flag = 0;
  g.npackglobal = r.npack;
  exitcheck(r.maxiter, &r.flag);
  if (r.flag != 0) return false;
  g.loopcounter = 1;
  SetStopPhase(kStopInIterations);
  return *r.maxiter >= 1;
}

bool FoIteration(FoRun& r) {
  iterbeginreport(&g.loopcounter, &r.fcur);
  CopyVec(g.x.data(), g.xpls.data(), r.npack);
  EtasToZero(&r.fnew);
  if (Stopped()) return false;
  estthetad2s2(&r.fnew, &r.fstart, &r.fpls);
  if (Stopped()) return false;
  r.unjudgedend = true;
  writeestimatesthetaresult(&r.fnew, &r.fstart);
  fcnthetad2s2(&r.npack, g.xpls.data(), &r.fcur);
  // A stop during this evaluation leaves 0, which must not become the best
  // value of the store that a stop brings back.
  if (Stopped()) return false;
  OfferToStore(r, r.fcur, g.xpls.data());
  r.unjudgedend = false;
  iterendreport(&g.loopcounter, &r.fcur);
  r.gap = std::fabs(r.fcur - r.fstart);
  Console(Record().Text("abs(starting EBE - LINMIX) =").Real(r.gap));
  EngineBarrier();
  if (Converged(r)) return false;
  if (r.gap < r.bestgap) {
    r.count = 0;
    TakeAsReported(r);
    r.bestgap = r.gap;
  } else {
    ++r.count;
  }
  checkprogress(r.name.c_str(), &r.count, &r.flag);
  if (r.flag != 0 || Stopped()) return false;
  ++g.loopcounter;
  return g.loopcounter <= *r.maxiter;
}

void engine7fo(int* maxiter, double* theta0, int* nth, double* omega0, int* neta, int* nsubj,
               double* etaout, double* stderrtable) {
  FoRun r;
  r.Set(maxiter, theta0, nth, omega0, neta, nsubj, etaout, stderrtable, "FO");
  if (FoStartUp(r)) {
    for (;;) {
      while (FoIteration(r)) {
      }
      if (!r.converged || Stopped()) break;
      FoEndFinding e;
      {
        StopPhaseScope phase(kStopInEndCheck);
        e = FoEndCheck(r);
      }
      if (Stopped()) break;
      if (!e.test.fault.finding.empty()) {
        JudgeEnd(e.test.fault);
        break;
      }
      if (!(e.test.drop > 0)) break;
      if (++r.restarts > kMaxEndRestarts) {
        WarnStillLower(e);
        break;
      }
      Console(Record().Text("FO iterations again, from the lower point"));
      r.converged = false;
      r.count = 0;
      r.bestgap = 1e100;
      if (++g.loopcounter > *r.maxiter) break;
    }
  }
  if (saveearlyvars.stopinstartup != 0) return EndStoppedInStartUp(r, r.t0, false);
  FoWrapUp(r);
}
