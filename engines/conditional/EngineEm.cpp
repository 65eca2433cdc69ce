// The iterated two-stage engine (method 2): each iteration updates omega in
// closed form from the subjects' etas and inverse eta Hessians, moves the
// fixed effects with the etas held, then re-estimates and settles the etas.
// An iteration is accepted when its -LL is strictly below the best so far;
// after a rejected one the next goes on from it, or, where no iteration was
// accepted yet or it cannot be gone on from, goes back to the best point with
// a step half as long (EngineEmShortened.cpp). Six rejections in a row end
// the run for lack of progress, an end that is not converged where no
// iteration was accepted.
#include <cmath>
#include <cstdio>

#include "engine/DataScales.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineReportSupport.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineEmRun.h"
#include "engines/conditional/EngineLaglRun.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/PackedParameters.h"
#include "engines/conditional/ThetaStep.h"
#include "ode/FortranFormat.h"
#include "engine/StopRequest.h"
#include "engine/SubjectFailure.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/sampling/UninformedColumns.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;

void Flush() { std::fflush(stdout); }

// The packed vector of the current iteration.
EngineArray<double>& Current() { return it2senginevariables.xcurrenteng2; }

void Pack(double* x, int* npack) {
  int ld = g.leneta > 0 ? g.leneta : 1;
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, x, &ld, npack);
}

// Start-up step 5: the packed start vector and the zeroed eta tables.
void StartVector(EmRun& r) {
  updatedecomp();
  const long long n = static_cast<long long>(*r.neta) * *r.nsubj;
  for (long long i = 0; i < n; ++i) r.etaout[i] = 0.0;
  for (long long i = 0; i < g.etatable.size(); ++i) g.etatable.data()[i] = 0.0;
  settheta_(g.theta.data());
  Pack(g.xbestloglike.data(), &r.npack);
  int ld = g.leneta > 0 ? g.leneta : 1;
  unpackparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.xbestloglike.data(), &ld);
  int np = 0;
  typxparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.typxbestloglike.data(),
                   &ld, &np);
  for (int i = 1; i <= r.npack; ++i) Current()(i) = g.xbestloglike(i);
  g.npackglobal = r.npack;
}

// Iteration step 5: the fixed-effect step; false after a stop request.
// usable is false where the linearised problem could not be evaluated at its
// own start (no step was taken).
bool FixedEffectStep(EmRun& r, bool* usable) {
  g.iflagrelin = 0;
  double fstart = 0;
  *usable = true;
  if (allowgaussianfit_() == 1) {
    *usable = estroundtheta(&r.fpls, &fstart);
    if (Stopped()) return false;
    if (!*usable) return true;
    g.iflagilswt = 1;
    *usable = estroundtheta(&r.fpls, &fstart);
    g.iflagilswt = 0;
    return !Stopped();
  }
  estflattheta(&r.fpls);
  return !Stopped();
}

// Iteration step 6: the conditional objective at the step's result must be a
// usable number. Where it is not, the step ended where the model cannot be
// evaluated (a linearisation minimised far from where it holds): the
// iteration is rejected, as one whose -LL is higher, and the next goes back
// to the best point; it is no reason to end the run.
bool StepValueUsable(EmRun& r) {
  double value = 0;
  fcntheta1_(&g.ntheta, g.xpls.data(), &value);
  if (Stopped() || isgoodr8(&value) == 1) return true;
  if (myid == 0) {
    Record a = Record().Text("FcnthetaValue is out of range after the fixed-effect step:")
                   .Real(value);
    Record b = Record().Text("returned fpls from estflatheta=").Real(r.fpls);
    a.Write(stdout);
    b.Write(stdout);
    Flush();
    EngineLog log;
    log.Record(a);
    log.Record(b);
  }
  return false;
}

// Iteration steps 3 to 6: the omega update and the fixed-effect step, whose
// point Current() then holds; usable as StepValueUsable. False after a stop
// request.
bool FullStep(EmRun& r, bool* usable) {
  int ld = g.leneta, one = 1;
  updateomega(g.etatable.data(), &ld, &one);
  updatedecomp();
  if (g.lensigma > 0) {
    g.sigmalchol = std::sqrt(g.sigmasq);
    g.theta(g.ntheta) = g.sigmalchol;
    settheta_(g.theta.data());
    setmainstdev_(&g.sigmalchol);
  }
  if (!FixedEffectStep(r, usable)) return false;
  if (*usable) *usable = StepValueUsable(r);
  if (Stopped()) return false;
  g.sigmalchol = g.theta(g.ntheta);
  Pack(Current().data(), &r.npack);
  return true;
}

void Accept(EmRun& r) {
  if (myid == 0) {
    Console(Record().Text("End of iteration -LL value is better than the best found before"));
    EngineLog log;
    log.Line("End of iteration -LL value is better than the best found before:" +
             fortfmt::GField(r.f, 16, 8) + " < " + fortfmt::GField(r.bestll, 16, 8) + "by" +
             fortfmt::GField(r.bestll - r.f, 16, 8));
    log.Line("End of iteration parameter values and -LL value are accepted");
  }
  r.bestll = r.f;
  putbestvecx(&r.bestll, Current().data(), &r.npack, &g.idengine);
  r.rejections = 0;
}

// After a rejected iteration that leaves the iterations going: where the
// next one starts. True.
bool GoOnAfterRejection(EmRun& r) {
  if (g.loopcounter == *r.maxiter) return true;
  // The full step that left the best point: the way of shortened steps.
  if (r.share == 1.0 && r.rejections == 1) EmKeepWay(r, Current().data());
  // A fixed-point iteration may pass through worse points on its way (from
  // a residual deviation started at 0.003 the two-compartment model's -LL
  // went 1163, 2019, 1405, 1832, then 383 and 377.5), so the next iteration
  // goes on from the rejected one; but not where the fit never left its
  // start (every theta a third of its value: from 47031 to a plateau of
  // 1404.6 six times over), nor from a point whose -LL is not a number.
  if (r.share < 1.0 || !EmLeftStart(r) || !std::isfinite(r.f)) EmBackToBest(r);
  return true;
}

// False when the sixth rejection in a row ends the iterations.
bool Reject(EmRun& r) {
  if (myid == 0) {
    Console(Record().Text("No improvement in likelihood ").Real(r.f));
    EngineLog log;
    log.Line("End of iteration -LL value is worse than the best found before:" +
             fortfmt::GField(r.f, 16, 8) + " >= " + fortfmt::GField(r.bestll, 16, 8));
    log.Line("End of iteration parameter values and -LL value are rejected");
  }
  if (++r.rejections <= 5) return GoOnAfterRejection(r);
  const std::string best = "Best -LL value = " + fortfmt::GField(r.bestll, 16, 8);
  if (myid == 0) {
    Console(Record().Text(best));
    EngineLog log;
    log.Line("The iterations stop based on lack of progress ");
    log.Line("in the log likelihood over several iterations.");
    log.Line(best);
  }
  g.iexitcode = g.itrmcdcommon;
  // The check of the end: a stop request there ends the fit at that end,
  // and its notice names the check, not the iteration.
  StopPhaseScope phase(kStopInEndCheck);
  return EmEndGoesOn(r);
}

}  // namespace

void EmStartUp(EmRun& r) {
  int ierr = 0;
  initializempi(&ierr);
  AliveRecord(r.name);
  Console(Record().Text("entering engine7em, iteration limit=").Int(*r.maxiter));
  Flush();
  EngineBarrier();
  g.loopcounter = 0;
  it2senginevariables.xcurrenteng2.create("xcurrenteng2", g.hessiandimension);
  g.iexitcode = 0;
  g.idengine = 2;
  g.iflaginvhblup = 1;
  r.t0 = ProcessorSeconds();
  initenginelogfile(r.name.c_str(), r.maxiter);
  BeginStoppableFit();
  initengine(r.maxiter, r.theta0, r.nth, r.omega0, r.neta, r.nsubj, r.etaout, &r.bestll);
  if (StartUpStopped()) return;
  // The thetas the data cannot tell apart, left out of the end's probes.
  notecmatrixuninformed();
  // The fixed-effect step extrapolates a linearisation by the typical sizes
  // the data's scales give: a scale of 10^5 on a log scale sends it where
  // the model no longer computes.
  if (CheckDataScales() > 0) KeepStartRandomEffectScales();
  r.npack = g.npackglobal;
  if (g.ngetmapnp > 0) {
    EngineMapStart(r.neta);
    settheta_(g.theta.data());
    Pack(g.xbestloglike.data(), &r.npack);
  }
  StartVector(r);
  Console(Record().Text("initial blup stabilization"));
  Flush();
  EngineBarrier();
  if (!EmStabilise(true, &r.bestll) || StartUpStopped()) return;
  putbestvecx(&r.bestll, g.xbestloglike.data(), &r.npack, &g.idengine);
  r.startll = r.bestll;
}

bool EmIteration(EmRun& r) {
  iterbeginreport(&g.loopcounter, &r.f);
  // The first iteration from a new best point (an accepted one, or a lower
  // point the end found) is a full one.
  if (r.rejections == 0) r.share = 1;
  bool usable = true;
  if (r.share == 1.0) {
    if (!FullStep(r, &usable)) return false;
  } else {
    EmShortenedPoint(r, Current().data());
  }
  if (usable) {
    EngineBarrier();
    fcnlaglthetad2(&r.npack, Current().data(), &r.f);
    if (Stopped()) return false;
    Console(Record().Text("Starting optimal blups computation"));
    if (!EmStabilise(true, &r.f)) return false;
  } else {
    r.f = kRejectedPoint;
  }
  Console(Record());
  Console(Record().Text("iter = ").Int(g.loopcounter).Text(" likelihood after estblups = ").Real(r.f));
  Flush();
  if (myid == 0) {
    double ll = -r.f;
    reportprogress_(&g.loopcounter, &ll, g.theta.data());
  }
  int phase = 1;
  integrationerrormessage(&phase);
  const bool goon = r.f < r.bestll ? (Accept(r), true) : Reject(r);
  EngineBarrier();
  if (!goon) return false;
  if (g.loopcounter == *r.maxiter) {
    g.iexitcode = 4;
    return false;
  }
  ++g.loopcounter;
  return true;
}

void engine7em(int* maxiter, double* theta0, int* nth, double* omega0, int* neta, int* nsubj,
               double* etaout, double* stderrtable) {
  EmRun r;
  r.Set(maxiter, theta0, nth, omega0, neta, nsubj, etaout, stderrtable, "EM/IT2S");
  EmStartUp(r);
  if (*maxiter != 0 && !StartUpStopped()) {
    fcnlaglthetad2(&r.npack, it2senginevariables.xcurrenteng2.data(), &r.f);
    if (StartUpStopped()) return EmEndStoppedInStartUp(r);
    if (myid == 0) EngineLog().Line("Starting optimal blups computation");
    SetStopPhase(kStopInIterations);
    g.loopcounter = 1;
    r.rejections = 0;
    if (*maxiter >= 1)
      while (EmIteration(r)) {
      }
    EmJudgeEndAtStart(r);
  }
  if (saveearlyvars.stopinstartup != 0) return EmEndStoppedInStartUp(r);
  EmWrapUp(r);
}
