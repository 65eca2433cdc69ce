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
#include "engine/MinimiserCommon.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/EngineEmRun.h"
#include "engines/conditional/FirstProcessConsole.h"
#include "engines/conditional/PackedParameters.h"
#include "ode/FortranFormat.h"

namespace {

GlobalVariables& g = global_variables;

// The objective at packed x (model coordinates), the etas searched from the
// best point's.
double ObjectiveAt(int n, std::vector<double>& x) {
  resetetatable();
  double f = 0;
  minimiser::Evaluate(fcnlaglthetad2, &n, x.data(), &f);
  return f;
}

// x becomes the best and the current point, with its etas settled; false
// after a stop request.
bool GoOnFrom(EmRun& r, std::vector<double>& x) {
  double f = ObjectiveAt(r.npack, x);
  if (ProbeStopped() || !EmStabilise(true, &f)) return false;
  for (int i = 1; i <= r.npack; ++i) it2senginevariables.xcurrenteng2(i) = x[i - 1];
  r.f = r.bestll = f;
  putbestvecx(&r.bestll, it2senginevariables.xcurrenteng2.data(), &r.npack, &g.idengine);
  r.rejections = 0;
  ++r.endrestarts;
  g.iexitcode = 0;
  Console(fortfmt::Record().Text("IT2S iterations again, from the lower point: -LL").Real(f));
  return true;
}

}  // namespace

bool EmEndGoesOn(EmRun& r) {
  if (!ConvergedCode(g.iexitcode) || ProbeStopped()) return false;
  int n = r.npack;
  MoveProbe m;
  std::vector<double> x(n + 1);
  getbestvecx(&m.f, x.data(), &n);
  m.x.assign(x.begin(), x.begin() + n);
  m.x0 = FitStart(n);
  m.objective = [n](std::vector<double>& y) { return ObjectiveAt(n, y); };
  m.where = "two-stage iterations";
  const MoveFinding found = ProbeSingleMoves(m);
  if (found.stopped) return false;
  if (found.drop > 0 && r.endrestarts < kMaxEndRestarts) {
    std::vector<double> lower = found.x;
    return GoOnFrom(r, lower);
  }
  if (found.drop > 0)
    WarnSingleMoveAfterRestarts(PackedParameterName(found.move.at + 1),
                                SingleMoveText(found.move), found.drop);
  else if (!found.fault.finding.empty())
    JudgeEnd(found.fault);
  return false;
}
