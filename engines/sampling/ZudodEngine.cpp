// The ZUDOD engine (method 1): importance-sampling expectation-maximisation.
// Each iteration runs an optional MAP step, the E step (every subject's
// likelihood integrated by quasi-random importance sampling from an envelope
// around its last posterior), the optimisation of the thetas that no C
// column moves over the SIR draws when there are any (with sigma), and the M
// step (the regression of the mu-referenced thetas, the new omega, and sigma
// when that optimisation did not move it). It ends on its convergence test,
// its iteration limit or a stop request.
#include <cstdio>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engine/Sobol.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/ZudodRun.h"
#include "ode/FortranFormat.h"
#include "engine/StopRequest.h"

using fortfmt::Record;

namespace {

GlobalVariables& g = global_variables;
ZudodLocalVariables& z = zudodlocalvariables;


// Step 28: the MAP estimates that centre this iteration's envelopes; false
// after a stop request.
bool MapStep(ZudodRun& r) {
  if (g.impmapflag <= 0 || (g.loopcounter - 1) % g.impmapflag != 0) return true;
  int mode = 1;
  estblups(&mode, &r.mapobj);
  if (Stopped()) return false;
  endonfailedblups();  // the current estimates: a subject failing there ends the run
  globalblups2();
  if (myid == 0) {
    EngineLog log;
    log.Record(Record().Text("MAP operation on ZUDOD iter = ").Int(g.loopcounter));
    log.Line(fortfmt::Layout("('LL (laplace approximation)=', g16.8)").Real(-r.mapobj).Str());
  }
  EngineBarrier();
  return true;
}

// Steps 29 to 31.
void PrepareIteration() {
  int count = 0;
  getsobolcount(&count);
  if (count > 399999999) ZudodStartSequence(false);
  settheta_(g.theta.data());
  z.acclike = 0;
  z.epsfac = 0;
  z.isampcnt = 0;
  for (long long i = 1; i <= z.xmusubnewall.size(); ++i) z.xmusubnewall(i) = 0;
  for (long long i = 1; i <= z.scatterall.size(); ++i) z.scatterall(i) = 0;
  for (long long i = 1; i <= z.omegasubmean.size(); ++i) z.omegasubmean(i) = 0;
}

// Steps 34 and 35: the iteration's likelihood recorded and logged.
void RecordLikelihood(ZudodRun& r) {
  double objective = -z.acclikeold;
  iterbeginreport(&g.loopcounter, &objective);
  if (g.loopcounter > 0) z.histll(g.loopcounter) = z.acclike;
  if (myid == 0) {
    EngineLog log;
    if (*r.maxiter == 0) log.Line(Record().Text("ZUDOD EVAL ONLY iteration").Str());
    if (allowgaussianfit_() == 1) {
      double f = -z.acclike;
      int nobs = g.nobstotal;
      log.Record(Record().Text("ELSOBJ =").Real(elsnmobj(&f, &nobs)));
    }
  }
  EngineBarrier();
}

// Step 38: the thetas off the C columns optimised over the SIR draws, and
// with them the residual error (epsinsir); the others are put back.
void UpdateOtherThetas() {
  z.insidenpsir = 1;
  for (int i = 1; i <= g.ntheta; ++i) z.thetasave(i) = g.theta(i);
  g.iusemhsample = 1;
  double f = 0;
  npsir(&f);
  for (int i = 1; i <= g.ntheta; ++i)
    if (z.itypetheta(i) == 0 || (z.itypetheta(i) == 3 && z.epsinsir == 0))
      g.theta(i) = z.thetasave(i);
  if (myid == 0) {
    int unit = 6;
    Record().Text("thetas before NPsir: ").Write(stdout);
    printtheta(z.thetasave.data(), &unit);
    Record().Text("thetas after NPsir: ").Write(stdout);
    printtheta(g.theta.data(), &unit);
  }
  z.insidenpsir = 0;
}

void SigmaFromTheta() {
  g.sigmalchol = g.theta(g.ntheta);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
}

}  // namespace

bool ZudodIteration(ZudodRun& r) {
  if (!MapStep(r)) return false;
  PrepareIteration();
  convergencecheckzudod();
  if (z.engineexit == 1 || Stopped()) return false;
  mainsubjectloopzudod();
  if (Stopped()) return false;
  RecordLikelihood(r);
  if (*r.maxiter == 0) {
    g.iexitcode = 0;
    return false;
  }
  // The E step is complete: its parameters, likelihood, subject shares and
  // posterior means are what a stop request in the rest of this iteration,
  // or in the next E step, brings back (the M step's parameters have no
  // likelihood computed yet). Before the first, a stop ends the start-up.
  saverestorevalues(&r.stored);
  SetStopPhase(kStopInIterations);
  SigmaFromTheta();
  g.iflathess = g.loopcounter > 1 ? 1 : 0;
  if (r.ipure != 0) {
    UpdateOtherThetas();
    // A stop during the theta update: the iterate is not completed, so the
    // last completed one stays the one the wrap-up restores.
    if (Stopped()) return false;
  }
  for (long long i = 1; i <= z.atb.size(); ++i) z.atb(i) = 0;
  lrtheta(&r.nparam, z.atb.data(), z.eta_mean2.data(), r.maxiter, r.ibaccolislog.data(),
          &r.nbaseeta, &r.nextraeta, &r.nbasetheta, r.muetamap.data());
  if (myid == 0) {
    int unit = 6;
    writenewthetaomegavalues(&unit);
    EngineLog log;
    unit = ENGINE_LOG_UNIT;
    writenewthetaomegavalues(&unit);
  }
  EngineBarrier();
  SigmaFromTheta();
  settheta_(g.theta.data());
  z.acclikeold = z.acclike;
  double objective = -z.acclike;
  iterendreport(&g.loopcounter, &objective);
  ++g.loopcounter;
  return g.loopcounter <= r.limit;
}

void engine7twostage(int* maxiter, double* theta0, int* nth, double* omega0, int* neta, int* nsubj,
                     double* etaout, double* stderrtable) {
  ZudodRun r;
  r.Set(maxiter, theta0, nth, omega0, neta, nsubj, etaout, stderrtable, "ZUDOD");
  ZudodStartUp(r);
  if (saveearlyvars.stopinstartup == 0)
    while (ZudodIteration(r)) {
    }
  // A stop before the first E step was complete ends the start-up.
  if (saveearlyvars.stopinstartup != 0 || (Stopped() && !r.stored.held))
    return ZudodEndStoppedInStartUp(r);
  ZudodWrapUp(r);
}
