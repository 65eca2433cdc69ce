// Sets the parameter state from a packed vector; the population objectives
// and the engines' restore steps share it.
#include "engines/conditional/PackedParameters.h"

#include "engine/EngineRoutines.h"
#include "engine/FrozenOmega.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"

void ParametersFromPacked(double* x) {
  GlobalVariables& g = global_variables;
  int ld = g.leneta > 0 ? g.leneta : 1;
  unpackparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, x, &ld);
  holdfrozenomega();
  if (g.ntheta > 0) g.sigmalchol = g.theta(g.ntheta);
  g.sigmasq = g.sigmalchol * g.sigmalchol;
  if (g.leneta > 0) {
    int ne = g.leneta;
    choltofull(g.omegalchol.data(), &ld, g.omega.data(), &ld, &ne);
  }
  updatedecomp();
  settheta_(g.theta.data());
}
