// Standard errors of the secondary parameters by the delta method, with
// forward-difference derivatives by the fixed effects and the covariance of
// the fixed effects from the text report's varFix matrix.
#include <cmath>
#include <vector>

#include "ModelAPI.h"
#include "MUtil.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "driver/TarvexOptimization.h"
#include "output/OutputRoutines.h"

std::vector<double> secondaryStderr;

namespace {

constexpr double kStep = 1e-6;

void EmptyStore() {
  secondaryStderr.clear();
  secondaryStderr.shrink_to_fit();
}

}  // namespace

std::vector<double> TarvexOptimization::CalcStderrSecondary(
    int nFixef, int N, const std::vector<double>& secondary,
    const std::vector<double>& V, const std::vector<double>& tables) const {
  int nPack = 0;
  GetNPack(&nPack);
  const int nSec = static_cast<int>(secondary.size());
  const bool run = state->GetStderrProperties() != 0 && iBootSeed < 0 &&
                   state->IsStderrTableOK(nPack, state->iStderrMethod, tables) &&
                   nSec != 0 && nFixef != 0 && N >= nFixef &&
                   V.size() >= static_cast<size_t>(N) * N;
  if (!run) {
    EmptyStore();
    return {};
  }

  // G: the secondary values with fixed effect j moved by the step, column j.
  const int room = GetNSecondary() > nSec ? GetNSecondary() : nSec;
  std::vector<double> G(static_cast<size_t>(room) * nFixef, 0.0);
  std::vector<double> column(room, 0.0);
  double* P = args[0];
  for (int j = 0; j < nFixef; ++j) {
    int n = 0;
    P[j] += kStep;
    GetSecondary(&n, column.data());
    P[j] -= kStep;
    for (int s = 0; s < nSec; ++s) G[s + static_cast<size_t>(nSec) * j] = column[s];
  }

  // C: the covariance of the fixed effects, symmetric from V's upper part.
  std::vector<double> C(static_cast<size_t>(nFixef) * nFixef, 0.0);
  for (int c = 0; c < nFixef; ++c)
    for (int i = 0; i <= c; ++i) {
      const double v = V[static_cast<size_t>(c) * N + i];
      C[i + static_cast<size_t>(c) * nFixef] = v;
      C[c + static_cast<size_t>(i) * nFixef] = v;
    }

  std::vector<double> result(nSec, 0.0), g(nFixef), gC(nFixef);
  for (int s = 0; s < nSec; ++s) {
    for (int j = 0; j < nFixef; ++j)
      g[j] = (G[s + static_cast<size_t>(nSec) * j] - secondary[s]) / kStep;
    double variance = 0.0;
    MatMulTo(1, nFixef, g.data(), nFixef, C.data(), gC.data());
    MatMulTo(1, nFixef, gC.data(), 1, g.data(), &variance);
    result[s] = variance >= 0.0 ? std::sqrt(variance) : 0.0;
  }
  secondaryStderr = result;
  return result;
}
