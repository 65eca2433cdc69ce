// Typical sizes of the packed omega factor for the Laplacian engine's
// minimiser. An entry that is exactly zero, as an off-diagonal element is
// when the fit starts from uncorrelated random effects, has no magnitude of
// its own; the minimiser would take 1 in whatever units the random effect
// has, and its scaled-gradient test would then judge that direction in
// arbitrary units: with random effects of standard deviation 5 it declares an
// optimum while the covariance has hardly left 0. Such an entry takes the
// standard deviation of its row's random effect instead, the scale of every
// element of that row of the factor (their squares add up to the variance).
// Beside that, no entry takes a magnitude near 0 as its typical size
// (floortypicalsizes, TypicalSizes.h).
#include <cmath>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/EngineLaglRun.h"
#include "engines/conditional/TypicalSizes.h"

void zerofactortypicalsizes(double* typx) {
  GlobalVariables& g = global_variables;
  const int ne = g.leneta;
  if (ne <= 0) return;
  // Element (i, j) of the factor lies in row max(i, j) of its lower triangle.
  std::vector<double> rowscale(static_cast<std::size_t>(ne) * ne);
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i) rowscale[(i - 1) + (j - 1) * ne] = g.stddeveta(i > j ? i : j);
  std::vector<double> theta(g.theta.data(), g.theta.data() + g.ntheta);
  theta.push_back(0.0);
  std::vector<double> packed(static_cast<std::size_t>(g.npackglobal) + 1, 0.0);
  double sigma = g.sigmalchol;
  int ld = ne, np = 0;
  packparameters1_(theta.data(), rowscale.data(), &sigma, packed.data(), &ld, &np);
  if (np > g.npackglobal) np = g.npackglobal;
  for (int k = g.ntheta; k < np; ++k)
    if (typx[k] == 0.0) typx[k] = packed[k];
}

void floortypicalsizes(double* typx) {
  GlobalVariables& g = global_variables;
  const int np = g.npackglobal, nt = g.ntheta < np ? g.ntheta : np;
  zerofactortypicalsizes(typx);
  for (int k = 0; k < np; ++k) {
    // A zero theta keeps the minimiser's own convention (1).
    if (k < nt && typx[k] == 0.0) continue;
    typx[k] = std::fmax(std::fabs(typx[k]),
                        k < nt ? kThetaTypicalSizeFloor : kFactorTypicalSizeFloor);
  }
}
