#pragma once
// A point of the estimates that a start-up step may go back to: the thetas,
// the residual deviation, the random effects' tables at their modes there,
// and its -LL (of the kind the step reports). A step that would leave the
// estimates worse than where they started puts the point back.
#include <vector>

#include "engine/EngineRoutines.h"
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

  // The current point, its -LL f.
  void Take(double f) {
    const GlobalVariables& g = global_variables;
    theta.assign(g.theta.data(), g.theta.data() + g.ntheta);
    sigmalchol = g.sigmalchol;
    sigmasq = g.sigmasq;
    objective = f;
    etas.Take();
  }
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
