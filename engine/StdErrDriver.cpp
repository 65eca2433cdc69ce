// The standard-error step that the engines run after their main loop: the
// base point and bound test, the Jacobian to external coordinates, then the
// Hessian, score or sandwich covariance (or the automatic choice among
// them), and the writers that fill the driver's table.
#include <vector>

#include "engine/EngineLog.h"
#include "engine/EngineMpi.h"
#include "engine/FrozenOmega.h"
#include "engine/OmegaHelpers.h"
#include "engine/StandardErrors.h"
#include "engine/StdErrSupport.h"

using namespace stderrsupport;

namespace {

GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

void NotComputed(double* table) {
  const long long np = g.npackglobal;
  for (long long k = 0; k < 3 * np * np; ++k) table[k] = -99.0;
}

// The state of one call: the engine's count and vector and the table.
struct Step {
  int* n;
  double* x;
  double* table;
  double* scores;
};

bool HessianStep(Step& s) {
  hessiancalculation(s.table, s.n);
  return !Stopped();
}

bool ScoreStep(Step& s) {
  scorecalculation(s.table, s.scores, s.n);
  return !Stopped();
}

void HessianKind(Step& s) {
  if (!HessianStep(s)) return;
  if (g.infohess != 0) return finstderr(s.table);
  writehesstoenginelog(s.n);
  writestderr(s.n, s.table);
}

void ScoreKind(Step& s) {
  // Without a Hessian to choose them, the scores' steps are chosen alone.
  ChooseScoreStepScales();
  if (Stopped() || !ScoreStep(s)) return;
  if (se.infoscore != 0) return finstderr(s.table);
  writescoretoenginelog(s.n);
  writestderr(s.n, s.table);
}

void SandwichKind(Step& s) {
  if (!HessianStep(s) || !ScoreStep(s)) return;
  const bool hess = g.infohess == 0, score = se.infoscore == 0;
  if (score && !hess) writescoretoenginelog(s.n);
  if (!score && hess) writehesstoenginelog(s.n);
  if (!score || !hess) return finstderr(s.table);
  sandwichcalculation(s.scores, s.n);
  writehesstoenginelog(s.n);
  writescoretoenginelog(s.n);
  writesandtoenginelog(s.n);
  writestderr(s.n, s.table);
}

void AutomaticKind(Step& s) {
  if (!HessianStep(s) || !ScoreStep(s)) return;
  const bool hess = g.infohess == 0, score = se.infoscore == 0;
  if (hess && score) {
    sandwichcalculation(s.scores, s.n);
    writehesstoenginelog(s.n);
    writescoretoenginelog(s.n);
    selectapprtypestderr();
    writesandtoenginelog(s.n);
    writestderr(s.n, s.table);
  } else if (score) {
    hessianerrorwrite();
    warnstderrfailure();
    selectapprtypestderr();
    writescoretoenginelog(s.n);
    writestderr(s.n, s.table);
  } else if (hess) {
    scoreerrorwrite();
    warnstderrfailure();
    selectapprtypestderr();
    writehesstoenginelog(s.n);
    writestderr(s.n, s.table);
  } else {
    selectapprtypestderr();
    finstderr(s.table);
    g.iflagwhichstderr = 1;
  }
}

// Puts the estimates back after the step: a stop request leaves the
// parameters at the last trial point and the score step leaves them at a
// perturbed one. After a stop they come from the packed estimates without an
// evaluation (no collective call); after a score step from the engine's own
// evaluation at its final vector.
void BackToEstimates(Step& s, int kind) {
  if (!Stopped()) {
    if (kind >= 1 && kind <= 3) restore(s.x, s.n);
    return;
  }
  int ld = g.leneta;
  unpackparameters1_(Storage(g.theta), Storage(g.omegalchol), &g.sigmalchol,
                     Storage(se.xparam_int), &ld);
  if (g.leneta > 0) holdfrozenomega();
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  if (g.leneta > 0) {
    int ne = g.leneta;
    choltofull(g.omegalchol.data(), &ne, g.omega.data(), &ne, &ne);
    updatedecomp();
  }
}

}  // namespace

void stderrhess(int* n, double* x, int* nx, double* stderrtable) {
  const int kind = g.iflagwhichstderr;
  EngineArray<double> scoresubjarray;
  scoresubjarray.create("scoresubjarray", *n, g.nsub);
  if (g.iflagstderr == 0)
    return stderrnotcomputed(stderrtable, "Std error computation not requested");
  // A stop request from here on ends the standard errors, not the fit.
  SetStopPhase(kStopInStdErrors);
  NotComputed(stderrtable);
  int info = 0;
  stderrinitialization(&info, stderrtable, x, nx, n);
  if (info != 0) {
    if (g.iflagwhichstderr == 3) g.iflagwhichstderr = 1;
    return;
  }
  const int H = g.hessiandimension;
  Fresh(se.zjacobparmap, "zjacobparmap", H, H);
  for (int i = 1; i <= g.ntheta && i <= H; ++i) se.zjacobparmap(i, i) = 1.0;
  if (g.idengine != 6) jacobiancalculation();

  Step s{n, x, stderrtable, Storage(scoresubjarray)};
  switch (kind) {
    case 0: HessianKind(s); break;
    case 1: SandwichKind(s); break;
    case 2: ScoreKind(s); break;
    case 3: AutomaticKind(s); break;
    default: break;  // no known kind: the table stays "not computed"
  }
  if (Stopped()) se.zjacobparmap.release("zjacobparmap");
  BackToEstimates(s, kind);
}

void stderrnotcomputed(double* stderrtable, const char* why) {
  NotComputed(stderrtable);
  if (!FirstProcess()) return;
  Console(FreeEmpty());
  Console(Free(why));
  Console(FreeEmpty());
}

void selectapprtypestderr() {
  if (FirstProcess()) {
    const bool hess = g.infohess == 0, score = se.infoscore == 0;
    const char* line = hess && !score   ? "Auto-detect: Hessian is chosen"
                       : !hess && score ? "Auto-detect: Fisher Score is selected"
                       : hess && score
                           ? "Auto-detect: Sandwich is chosen since both Score and Hessian succeeded"
                           : "Auto-detect: Both Score and Hessian failed";
    EngineLog log(false, true);
    for (const std::string& r :
         {FreeEmpty(), Free("Auto-detect: selecting appropriate type of STDERR:"), Free(line)}) {
      Console(r);
      log.Line(r);
    }
  }
  EngineBarrier();
}

void finstderr(double* stderrtable) {
  NotComputed(stderrtable);
  warnstderrfailure();
  const int kind = g.iflagwhichstderr;
  const bool hessFailed = g.infohess != 0, scoreFailed = se.infoscore != 0;
  if (kind == 0) hessianerrorwrite();
  EngineBarrier();
  if (kind == 1) {
    if (hessFailed) hessianerrorwrite();
    if (scoreFailed) scoreerrorwrite();
  }
  EngineBarrier();
  if (kind == 2) scoreerrorwrite();
  EngineBarrier();
  if (kind == 3) {
    if (hessFailed) hessianerrorwrite();
    if (scoreFailed) scoreerrorwrite();
  }
  EngineBarrier();
}
