// The naive pooled engine's start-up, one iteration, the stop path and the
// end of the iterations.
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineMpi.h"
#include "engine/EngineServices.h"
#include "engine/StopRequest.h"
#include "engines/conditional/NaivePooledRun.h"
#include "ode/FortranFormat.h"
#include "engines/sampling/UninformedColumns.h"

using fortfmt::Record;

namespace {

// Carries a pooled fit from its starting thetas through repeated optimisations to a finished or a
// stopped end. Start-up replaces omega by the identity, keeps the caller's omega in the run state
// and evaluates the starting point. Each iteration optimises into g.xpls, evaluates that point
// again, judges it and, if it is accepted, copies it to g.xbestloglike. The globals hold the
// current point and the run state holds the last completed one, so a snapshot must follow each
// iteration that continues; the stop path restores from it.
GlobalVariables& g = global_variables;

// A leading dimension must be at least 1, even in a model without random effects.
int OmegaLd() { return g.leneta > 0 ? g.leneta : 1; }

// Omega and its factor become the identity for the fit.
void IdentityOmega() {
  for (int j = 1; j <= g.leneta; ++j)
    for (int i = 1; i <= g.leneta; ++i) {
      g.omega(i, j) = i == j ? 1.0 : 0.0;
      g.omegalchol(i, j) = i == j ? 1.0 : 0.0;
    }
}

// The test makes repeated calls harmless: iterations, snapshots and the steps after the loop all
// ask for the watcher without knowing whether it is already on.
void WatcherOn() {
  if (!isstopon_()) stopon_();
}
void WatcherOff() {
  if (isstopon_()) stopoff_();
}

}  // namespace

double NpObjective(const double* theta) {
  // The evaluation takes a non-const pointer, so it works on a copy and the caller's thetas cannot
  // change.
  std::vector<double> x(theta, theta + g.ntheta);
  const int lensigma = g.lensigma;
  g.lensigma = 0;
  double f = 0;
  fcntheta1_(&g.ntheta, x.data(), &f);
  g.lensigma = lensigma;
  // Collective, so every process must call NpObjective equally often and in the same order; a call
  // made by one process alone would wait for the others.
  StopRequestedTogether();
  return f;
}

void NpStartUp(NaivePooledRun& r, int* maxiter, double* theta0, int* nth, double* omega0,
               int* neta, int* nsubj, double* etaout) {
  const int ne = *neta > 0 ? *neta : 0;
  r.saveomega.assign((std::size_t)ne * ne, 0.0);
  int ierr = 0;
  initializempi(&ierr);
  NpConsole(Record().Text("Naive Pooled process ").Int(myid + 1).Text(" of ")
                .Int(g.numprocs).Text(" is alive").Str());
  EngineBarrier();

  g.idengine = 6;
  g.loopcounter = 0;
  g.iexitcode = 0;
  initenginelogfile(kNaivePooledName, maxiter);
  r.cpuStart = NaivePooledCpuSeconds();
  BeginStoppableFit();
  initengine(maxiter, theta0, nth, omega0, neta, nsubj, etaout, &r.objold);
  if (StartUpStopped()) return;

  IdentityOmega();
  // The thetas the data cannot tell apart, left out of the end's probes.
  notecmatrixuninformed();
  // Copied from the argument and not from g.omega, which is already the identity here. NpWrapUp
  // puts these values back.
  for (std::size_t k = 0; k < r.saveomega.size(); ++k) r.saveomega[k] = omega0[k];
  int ld = OmegaLd();
  // Comes after IdentityOmega so that the packed vector carries the identity factor behind the
  // thetas.
  packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, g.xbestloglike.data(),
                   &ld, &r.npack);

  r.starttheta.assign(g.theta.data(), g.theta.data() + g.ntheta);
  fcntheta1_(&g.ntheta, g.theta.data(), &r.objold);
  if (StartUpStopped()) return;
  NpConsole("");
  NpConsole(Record().Text("initial -LL = ").Real(r.objold).Str());
  NpConsole("");
  EngineBarrier();

  r.ifail = 0;
  exitcheck(maxiter, &r.ifail);
  checkzeroobservation(&r.ifail);
  // Seeds the snapshot with the starting point and, below, its objective, so that a stop during
  // the first iteration has something to return to.
  r.xbestloglikeearly.assign(g.xbestloglike.data(), g.xbestloglike.data() + g.hessiandimension);
  r.iconv = 0;
  r.savedObj = r.obj = r.objold;
  SetStopPhase(kStopInIterations);
}

NpStep NpIteration(NaivePooledRun& r) {
  // The watcher is on in every iteration (one whole optimisation), so that
  // a stop request ends even the first one soon.
  WatcherOn();
  iterbeginreport(&g.loopcounter, &r.objold);
  const int lensigma = g.lensigma;
  g.lensigma = 0;
  estflattheta(&r.obj);
  if (saveearlyvars.globalstop) {
    // lensigma has to be put back on this early return as well as on the normal path, or later
    // steps would run with 0.
    g.lensigma = lensigma;
    if (StoppedFlatThetaPoint()) r.stoppedtheta.assign(g.xpls.data(), g.xpls.data() + g.ntheta);
    return NpStep::Stopped;
  }
  g.lensigma = lensigma;
  // Replaces the value estflattheta returned, so the objective that is judged comes from the same
  // evaluation that the check of a converged end uses.
  r.obj = NpObjective(g.xpls.data());
  if (Stopped()) {
    r.stoppedtheta.assign(g.xpls.data(), g.xpls.data() + g.ntheta);
    return NpStep::Stopped;
  }
  iterendreport(&g.loopcounter, &r.obj);
  // The finite check comes first: comparisons with a NaN are false, so convergencecheck would take
  // one for an ordinary unconverged iteration.
  iffunctionvalueok(&r.obj);
  newoptimalvaluecheck(&r.obj, &r.objold);
  convergencecheck(&r.obj, &r.objold, &r.iconv, &r.ifail);
  // Leaves before objold and xbestloglike are updated, because convergencecheck has just gone back
  // to the previous point.
  if (r.ifail == 1) return NpStep::Done;

  outputnaivepooled(&r.objold);
  r.objold = r.obj;
  settheta_(g.xpls.data());
  if (allowgaussianfit_() == 1) {
    g.sigmasq = g.theta(g.ntheta) * g.theta(g.ntheta);
    // The root of the square drops the sign: a last theta of -0.3 gives sigmasq 0.09 and
    // sigmalchol 0.3.
    g.sigmalchol = std::sqrt(g.sigmasq);
  }
  // Only the thetas were optimised, so the packed entries behind them keep their values.
  for (int i = 1; i <= g.ntheta; ++i) g.xbestloglike(i) = g.xpls(i);
  return r.iconv == 3 ? NpStep::Done : NpStep::Continue;
}

void NpRememberIteration(NaivePooledRun& r) {
  WatcherOn();
  r.xbestloglikeearly.assign(g.xbestloglike.data(), g.xbestloglike.data() + g.hessiandimension);
  r.savedItrmcd = g.itrmcdcommon;
  r.savedExit = g.iexitcode;
  r.savedIconv = r.iconv;
  r.savedObj = r.obj;
}

// The point that a stopped optimisation had reached replaces the last
// completed iteration's when its objective is lower: evaluated with the
// watcher off and the stop set aside, as the iterations evaluate it.
void KeepStoppedPoint(NaivePooledRun& r) {
  if (r.stoppedtheta.empty()) return;
  WatcherOff();
  const int stop = saveearlyvars.globalstop;
  // With the flag still set, this evaluation would itself be cut short. It is put back afterwards
  // so that the run still ends as stopped.
  saveearlyvars.globalstop = 0;
  std::vector<double> theta = r.stoppedtheta;
  const int lensigma = g.lensigma;
  g.lensigma = 0;
  double obj = 0;
  fcntheta1_(&g.ntheta, theta.data(), &obj);
  g.lensigma = lensigma;
  saveearlyvars.globalstop = stop;
  NpConsole(Record().Text("-LL where the stopped optimisation got to = ").Real(obj).Str());
  // Needs a strictly lower objective; on a tie or a bad value the completed iteration stays. Only
  // the thetas and the objective are replaced, so the exit codes remain those of the completed
  // iteration.
  if (isgoodr8(&obj) != 1 || !(obj < r.savedObj)) return;
  for (int i = 1; i <= g.ntheta; ++i) r.xbestloglikeearly[(std::size_t)i - 1] = theta[i - 1];
  r.savedObj = obj;
}

void NpStopPath(NaivePooledRun& r) {
  // Must come first, since it may replace the vector and objective that the lines below restore.
  KeepStoppedPoint(r);
  for (int i = 1; i <= g.hessiandimension; ++i)
    g.xpls(i) = g.xbestloglike(i) = r.xbestloglikeearly[(std::size_t)i - 1];
  int ld = OmegaLd();
  unpackparameters1_(g.theta.data(), g.omega.data(), &g.sigmalchol, g.xpls.data(), &ld);
  // Overrides what the unpacking stored: the last theta is the residual deviation.
  g.sigmalchol = g.theta(g.ntheta);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  settheta_(g.theta.data());
  r.obj = r.objold = r.savedObj;
  g.itrmcdcommon = r.savedItrmcd;
  g.iexitcode = r.savedExit;
  r.iconv = r.savedIconv;
}

void NpAfterIterations(NaivePooledRun& r) {
  // Only an end still marked unconverged, such as the iteration limit, gets code 4; converged and
  // anomalous ends keep theirs.
  if (r.iconv == 1) g.iexitcode = 4;
  // KeepStoppedPoint may have switched the watcher off, and the standard errors must be stoppable
  // too.
  WatcherOn();
  SetStopPhase(kStopAfterIterations);
  r.xbestloglikeearly.clear();
  r.xbestloglikeearly.shrink_to_fit();
}
