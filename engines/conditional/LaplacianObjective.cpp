// The Laplacian population objective: minus the population log-likelihood
// at one packed vector, every subject's random effects re-estimated at it
// (FOCE-ELS, Laplace or adaptive quadrature, as the engine flags select).
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/PackedParameters.h"
#include "ode/FortranFormat.h"

namespace {

std::vector<double> boundedcopy;

// Every element must be a good value: a test on the sum alone would let a
// vector of huge elements of opposite signs through.
bool AllGood(int n, double* x) {
  for (int i = 0; i < n; ++i)
    if (isgoodr8(&x[i]) != 1) return false;
  return true;
}

void WarnSubstitution(int n, const double* x) {
  fortfmt::Record r;
  r.Text("Warning! argvec vector has inappropriate values:");
  for (int i = 0; i < n; ++i) r.Real(x[i]);
  r.Write(stdout);
  fortfmt::Record().Text("Substituting to the best vector found").Write(stdout);
  std::fflush(stdout);
}

}  // namespace

void fcnlaglthetad2(int* n, double* x, double* f) {
  GlobalVariables& g = global_variables;
  if (!AllGood(*n, x)) {
    if (myid == 0) WarnSubstitution(*n, x);
    int np = g.npackglobal;
    getbestvecx(f, x, &np);
  }
  ParametersFromPacked(x);
  int mode = 1;
  estblups(&mode, f);
}

void fcnlaglthetad2y(int* n, double* y, double* f) {
  const int count = *n > 0 ? *n : 0;
  if (boundedcopy.size() < static_cast<std::size_t>(count) + 1) boundedcopy.resize(count + 1);
  for (int i = 0; i < count; ++i) boundedcopy[i] = y[i];
  int nt = getntheta_();
  boundmapinv(&nt, boundedcopy.data(), y);
  fcnlaglthetad2(n, boundedcopy.data(), f);
}
