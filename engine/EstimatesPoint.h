#pragma once
// A point of the estimates that a start-up step may go back to: the thetas,
// the residual deviation, the random effects' tables at their modes there,
// and its objective (of the kind the step reports). A step that would leave
// the estimates worse than where they started puts the point back.
//
// Every process takes the same point: the random effects' modes are found
// by each process for its own subjects, so the table of them is gathered
// before it is taken. A point taken before the gathering would hold another
// table on every process, and a step gone back to it, or an objective
// computed at it over every subject, would differ between processes (and so
// would every verdict taken from it, and every collective operation that
// verdict leads to).
#include <vector>

#include "engine/EngineMpi.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineServices.h"
#include "engine/EtaSnapshot.h"
#include "engine/GlobalVariables.h"

// A step ends no worse than a point when its -LL lies above that point's by
// no more than this: the modes of the random effects are settled when two
// passes of them agree within 0.001 in -LL (stableblup), so the two are
// known to no better. Steps that end below the point are kept whatever this
// is.
constexpr double kModesSettled = 1e-3;

struct EstimatesPoint {
  std::vector<double> theta;
  double sigmalchol = 0, sigmasq = 0, objective = 0;
  EtaSnapshot etas;

  // The current point, its objective f (the same on every process: a sum
  // over every subject). Collective: every process takes it at the same
  // place, and each then holds every subject's modes as their owners found
  // them.
  void Take(double f) {
    globalblups2();
    const GlobalVariables& g = global_variables;
    theta.assign(g.theta.data(), g.theta.data() + g.ntheta);
    sigmalchol = g.sigmalchol;
    sigmasq = g.sigmasq;
    objective = f;
    etas.Take();
  }
  // Whether a step that ends at objective f ends above the point: the one
  // rule by which a start-up step keeps the point rather than its own end.
  // Collective: every process decides as the first one does (f and the
  // point's objective are sums over every subject, alike everywhere).
  bool EndsAbove(double f) const { return EngineSameDecision(f > objective + kModesSettled); }
  // Back to the point, in the model too.
  void Put() const {
    GlobalVariables& g = global_variables;
    for (int j = 1; j <= g.ntheta; ++j) g.theta(j) = theta[j - 1];
    settheta_(g.theta.data());
    g.sigmalchol = sigmalchol;
    g.sigmasq = sigmasq;
    double s = sigmalchol;
    setmainstdev_(&s);
    etas.Restore();
  }
};
