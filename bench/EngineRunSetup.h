#pragma once
// Set-up shared by the benchmarks and the MPI test programs of the engine
// routines once a data set is read (tests/models/ModelData.h): the model's
// initial estimates (or those of the command line), the model's ODE level,
// and the quasi-random sequence started as the sampling engines start it.
#include <cstdlib>
#include <vector>

#include "MUtil.h"
#include "ModelAPI.h"
#include "driver/Tarvex.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "engine/Sobol.h"

namespace enginesetup {

// The model's initial thetas and omega, or those of the command line
// (argv[3...]: the thetas, then the omega diagonal).
inline void Initial(int argc, char** argv) {
  GlobalVariables& g = global_variables;
  const int nt = g.ntheta, ne = g.leneta;
  GetFixefErrorInitial(args[0]);
  for (int k = 0; k < nt; ++k) g.theta(k + 1) = args[0][iaTheta2FixefErr[k]];
  const int nSigma = GetNSigma();
  if (nSigma > 0 && nSigma <= nt) GetInitialStdev(&g.theta(nt - nSigma + 1));
  std::vector<double> omega5(static_cast<std::size_t>(ne) * ne + 1, 0.0);
  GetInitialOmega5(omega5.data());
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i) g.omega(i, j) = omega5[(i - 1) + (j - 1) * ne];
  if (argc >= 3 + nt + ne) {
    for (int k = 1; k <= nt; ++k) g.theta(k) = std::atof(argv[2 + k]);
    for (int i = 1; i <= ne; ++i)
      for (int j = 1; j <= ne; ++j) g.omega(i, j) = i == j ? std::atof(argv[2 + nt + i]) : 0.0;
  }
}

// The ODE level the model asks for (the matrix exponential's models on the
// Runge-Kutta-Verner solver); returns it.
inline int UseModelOdeLevel() {
  int level = 0;
  getodelevelused_(&level);
  if (level == 6) level = 3;
  // TARVEX_BENCH_ODE_LEVEL chooses another level (6: the matrix exponential).
  if (const char* chosen = std::getenv("TARVEX_BENCH_ODE_LEVEL")) level = std::atoi(chosen);
  SetODELevel(&level);
  return level;
}

// The Sobol sequence of dimension n, unscrambled, with its first 1024
// points discarded.
inline void StartSobol(int n) {
  bool flag[2];
  int dimen = n, atmost = 1000000000, taus = 0, max = 31, iflag = 0;
  double quasi[40];
  insobl(flag, &dimen, &atmost, &taus, quasi, &max, &iflag);
  for (int k = 0; k < 1024; ++k) gosobl(quasi);
}

}  // namespace enginesetup
