// The iterated two-stage engine's end: where six rejected iterations in a
// row end it for lack of progress, with a code that claims convergence, its
// best point gets the single moves of EndProbe.h. A lower point becomes the
// best and the current point, its etas settled there, and the iterations go
// on from it, at most kMaxEndRestarts times; a theta on a plateau with
// nothing lower makes the end not converged (JudgeEnd).
#include <vector>

#include "engine/EndProbe.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineEmRun.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/conditional/ProbeAtBest.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// The objective at x as the iterations take it: every subject's etas
// searched from the best point's, then settled by passes until two totals
// agree (one pass from etas far from x's modes can lie far above it).
double SettledObjective(int n, std::vector<double>& x) {
  double f = ObjectiveFromBestEtas(n, x);
  if (!ProbeStopped()) EmStabilise(true, &f);
  return f;
}

// x becomes the best and the current point, with its etas settled; false
// after a stop request.
bool GoOnFrom(EmRun& r, std::vector<double>& x) {
  const double f = SettledObjective(r.npack, x);
  if (ProbeStopped()) return false;
  for (int i = 1; i <= r.npack; ++i) it2senginevariables.xcurrenteng2(i) = x[i - 1];
  r.f = r.bestll = f;
  putbestvecx(&r.bestll, it2senginevariables.xcurrenteng2.data(), &r.npack, &g.idengine);
  r.rejections = 0;
  r.share = 1;  // a full iteration from the lower point
  ++r.endrestarts;
  g.iexitcode = 0;
  Console(fortfmt::Record().Text("IT2S iterations again, from the lower point: -LL").Real(f));
  return true;
}

}  // namespace

bool EmEndGoesOn(EmRun& r) {
  if (!ConvergedCode(g.iexitcode) || ProbeStopped()) return false;
  MoveProbe m = ProbeAtBestPoint(r.npack, "two-stage iterations");
  const int n = r.npack;
  m.objective = [n](std::vector<double>& x) { return SettledObjective(n, x); };
  const MoveFinding found = ProbeSingleMoves(m);
  if (found.stopped) return false;
  if (found.drop > 0 && r.endrestarts < kMaxEndRestarts) {
    std::vector<double> lower = found.x;
    return GoOnFrom(r, lower);
  }
  if (found.drop > 0)
    WarnSingleMoveAfterRestarts(found);
  else if (!found.fault.finding.empty())
    JudgeEnd(found.fault);
  return false;
}
