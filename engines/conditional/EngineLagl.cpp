// The Laplacian engine (method 5): FOCE-ELS, Laplace or adaptive Gauss-Hermite
// quadrature of every subject's likelihood, as the engine flags select. Each
// major iteration restarts the quasi-Newton minimiser from the best vector so
// far, settles the random effects at the minimiser's best point and lets
// checkconvergence decide whether to stop, go on, or first reset the etas.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/EngineReportSupport.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineLaglRun.h"
#include "engines/conditional/EngineWrapUp.h"
#include "engines/conditional/FreshModes.h"
#include "engines/conditional/PackedParameters.h"
#include "engine/TypicalSizes.h"
#include "ode/FortranFormat.h"
#include "engine/StopRequest.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/sampling/UninformedColumns.h"

namespace {

using fortfmt::Record;
GlobalVariables& g = global_variables;
LaglEngineVariables& lv = laglenginevariables;

void CopyVec(double* to, const double* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

// Analytic eta gradients are dropped when the model says they are wrong; the
// model's description goes to the log once, from the first process.
void GradientErrorFallback() {
  char text[201];
  std::memset(text, ' ', 200);
  text[200] = '\0';
  if (g.iflaganagrad == 1) {
    getgradienterrordescription_(text, 200);
    if (!Trimmed(std::string(text, 200)).empty()) g.iflaganagrad = 0;
  }
  if (myid != 0) return;
  EngineLog log;
  log.Line(Trimmed(std::string(text, 200)));
}

// Back to the best vector and its etas, settled again: the current
// objective becomes the best point's; false on a stop request.
bool SettleAtBest(LaglRun& r) {
  double bestll = 0;
  getbestvecx(&bestll, g.xbestloglike.data(), &r.npack);
  ParametersFromPacked(g.xbestloglike.data());
  g.ibluphess = 0;
  stableblup(&r.npack, g.xbestloglike.data(), &r.f, &r.ll);
  if (Stopped()) return false;
  r.ll = -r.f;
  return true;
}

// From the second major iteration on: back to the best point, with the
// bound mapping rescaled to the current thetas. The data scales are measured
// again at the first restart, at the point the first pass reached rather
// than at a start that may have been far; later passes keep them, so that a
// pass's tests do not change under the fit at each restart.
bool RestartFromBest(LaglRun& r) {
  if (!SettleAtBest(r)) return false;
  if (g.loopcounter == 2) MeasureDataScales();
  for (int i = 1; i <= g.ntheta; ++i) g.typxtheta(i) = ThetaTypicalSize(i, g.theta(i));
  return true;
}

// One minimiser pass from the best vector; false on a stop request.
bool MinimiserPass(LaglRun& r) {
  r.itrmcd = MinimiseSettledObjective(r.npack, r.ll, r.maxiter);
  lv.plainstart = 0;
  return !Stopped();
}

void ReportPassResult(LaglRun& r, double bestll) {
  Console(Record().Text("-LAGLBestLL after umdriver = ").Real(bestll));
  Console(Record().Text("ITRMCD = ").Int(r.itrmcd));
  Console(Record().Text("optimal internal paramvec = "));
  for (int i = 1; i <= r.npack; ++i) Console(Record().Int(i).Real(g.xbestloglike(i)));
}

}  // namespace

void LaglStartUp(LaglRun& r) {
  int ierr = 0;
  initializempi(&ierr);
  AliveRecord(r.name);
  g.icountgrad = 0;
  g.ibluphess = 0;
  g.loopcounter = 0;
  g.idengine = 5;
  g.iflaginvhblup = 0;
  g.iexitcode = 0;
  initlaglvariables(&g.hessiandimension);
  initenginelogfile(r.name.c_str(), r.maxiter);
  GradientErrorFallback();
  r.t0 = ProcessorSeconds();
  BeginStoppableFit();
  initengine(r.maxiter, r.theta0, r.nth, r.omega0, r.neta, r.nsubj, r.etaout, &r.ll);
  if (StartUpStopped()) return;
  // The thetas the data cannot tell apart, left out of the end's probes.
  notecmatrixuninformed();
  r.npack = g.npackglobal;
  if (g.ngetmapnp > 0) {
    EngineMapStart(r.neta);
    settheta_(g.theta.data());
    int ld = g.leneta > 0 ? g.leneta : 1;
    packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol,
                     g.xbestloglike.data(), &ld, &r.npack);
    typxparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol,
                     g.typxbestloglike.data(), &ld, &r.npack);
    stableblup(&r.npack, g.xbestloglike.data(), &r.f, &r.ll);
    if (StartUpStopped()) return;
  }
  r.npack = g.npackglobal;
  CurrentTypicalSizes(lv.typxlagl.data());
  CopyVec(lv.xlagl.data(), g.xbestloglike.data(), r.npack);
  CopyVec(lv.xplslagl.data(), g.xbestloglike.data(), r.npack);
  r.savex.assign(g.xbestloglike.data(), g.xbestloglike.data() + r.npack);
  r.savex.push_back(0.0);
  r.f = -r.ll;
  Console(Record().Text("LL value after initial stabilization = ").Real(r.f));
  r.itrmcd = 0;
  g.itrmcdcommon = 0;
  SetStopPhase(kStopInIterations);
}

// A pass that ended converged (codes 1 to 3) is no optimum when a lower
// point lies a short way beyond its best point, or half a parameter's own
// size from it in one parameter, or when every subject's etas searched
// afresh lower the objective, or one parameter moved alone (EndProbe.h):
// the loop then goes on from that point (true), up to kMaxEndRestarts times;
// after that the fit ends as not converged, as it does where a theta sits
// on a plateau with nothing lower. At any other end the etas are still
// searched afresh, so that the fit reports the objective at its estimates.
bool EndChecksGoOn(LaglRun& r) {
  StopPhaseScope phase(kStopInEndCheck);
  const bool converged = g.iexitcode >= 1 && g.iexitcode <= 3;
  const char* where = "a short way further along the fit's last move";
  double drop = converged ? LowerPointBeyondBest(r) : 0;
  const bool doubtful = converged && drop <= 0 && !Stopped() && AcrossParametersWanted(r);
  if (doubtful) {
    where = "with one parameter moved by half its own size";
    drop = LowerPointAcrossParameters(r);
  }
  if (drop <= 0 && !Stopped()) {
    where = "when every subject's random effects were searched afresh";
    drop = FreshModesDrop(r.npack);
  }
  EndTest moved;
  if (converged && drop <= 0 && !Stopped()) {
    moved = LowerPointBySingleMoves(r);
    drop = moved.drop;
  }
  r.f = lv.laglbestll;
  r.ll = -r.f;
  if (!Stopped() && !moved.fault.finding.empty()) JudgeEnd(moved.fault);
  // An end whose gradient the noise does not explain, where nothing was
  // found lower, may be where the passes' starting Hessians (from the
  // curvatures met at each restart) kept them: one more pass starts from the
  // plain one, as a fit started at the end would (two compartments by
  // adaptive quadrature, both error terms started a hundred times too large:
  // the passes stalled 2.6 above the optimum, which such a pass reached).
  if (doubtful && drop <= 0 && !Stopped() && moved.fault.finding.empty() && !r.plainpass &&
      r.probes < kMaxEndRestarts) {
    r.plainpass = true;
    laglenginevariables.plainstart = 1;
    ++r.probes;
    Console(Record().Text("Return to umdriver for another pass from the plain Hessian."));
    return true;
  }
  if (Stopped() || drop <= 0 || !converged) return false;
  if (r.probes >= kMaxEndRestarts) {
    // The lower point is the best now: the fit ends there, its objective
    // the one reported.
    SettleAtBest(r);
    if (moved.move.empty())
      WarnLowerPointsAfterRestarts(where, drop);
    else
      WarnSingleMoveAfterRestarts(moved.parameter, moved.move, drop);
    return false;
  }
  ++r.probes;
  Console(Record().Text("Return to umdriver for another pass from the lower point."));
  return true;
}

bool LaglMajorIteration(LaglRun& r) {
  if (g.loopcounter > 1 && !RestartFromBest(r)) return false;
  const std::vector<double> passstart(g.xbestloglike.data(), g.xbestloglike.data() + r.npack);
  if (!MinimiserPass(r)) return false;
  double bestll = 0;
  getbestvecx(&bestll, g.xbestloglike.data(), &r.npack);
  NoteLaglMove(r, passstart.data(), g.xbestloglike.data());
  ReportPassResult(r, bestll);
  CopyVec(lv.xplslagl.data(), g.xbestloglike.data(), r.npack);
  stableblup(&r.npack, g.xbestloglike.data(), &r.f, &r.ll);
  if (Stopped()) return false;
  r.ll = -r.f;
  double delta = r.f - r.prevmajorll;
  Console(Record().Text("PrevMajorLL = ").Real(r.prevmajorll).Text("MajorLL = ").Real(r.f));
  Console(Record().Text("delta obj value from previous major iteration=").Real(delta));
  if (delta < 0) CopyVec(r.savex.data(), lv.xplslagl.data(), r.npack);
  g.itrmcdcommon = r.itrmcd;
  int phase = 1;
  integrationerrormessage(&phase);
  int stop = 0;
  checkconvergence(&r.npack, &r.itrmcd, &delta, r.savex.data(), &r.prevmajorll, &r.f, &stop);
  if (stop != 0 && !EndChecksGoOn(r)) {
    r.decided = true;
    return false;
  }
  if (Stopped()) return false;
  return ++g.loopcounter <= kLaglMaxMajor;
}

void engine7lagl(int* maxiter, double* theta0, int* nth, double* omega0, int* neta, int* nsubj,
                 double* etaout, double* stderrtable) {
  LaglRun r;
  r.Set(maxiter, theta0, nth, omega0, neta, nsubj, etaout, stderrtable, "ELS FOCE/Laplace");
  LaglStartUp(r);
  if (saveearlyvars.stopinstartup != 0) return EndStoppedInStartUp(r, r.t0, true, freelaglvariables);
  const bool iterate = *maxiter > 0;
  if (iterate) {
    g.loopcounter = 1;
    while (LaglMajorIteration(r)) {
    }
  }
  LaglWrapUp(r, iterate);
}
