// Frozen elements of omega (FrozenOmega.h).
#include "engine/FrozenOmega.h"

#include <cmath>
#include <vector>

#include "engine/GlobalVariables.h"

namespace {

GlobalVariables& g = global_variables;

bool Carried(int i, int j) { return g.omegamask(i, j) == 1; }

// The value omega(i, j) is held at: the frozen value, or 0 outside the
// structure.
double Target(int i, int j) { return g.omegamask(i, j) == -1 ? g.omegafreeze(i, j) : 0.0; }

}  // namespace

bool omegahasfrozen() {
  const int n = g.leneta;
  if (n <= 0 || !g.omegamask.created()) return false;
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i)
      if (g.omegamask(i, j) == -1) return true;
  return false;
}

// Column by column, as the Cholesky factorisation runs: the element (i, j)
// is fixed by omega(i, j) = sum over k <= j of L(i, k) L(j, k), whose other
// terms lie in earlier columns or above it in this one.
void holdfrozenomega() {
  if (!omegahasfrozen()) return;
  const int n = g.leneta;
  EngineArray<double>& L = g.omegalchol;
  for (int j = 1; j <= n; ++j) {
    if (!Carried(j, j)) {
      double s = Target(j, j);
      for (int k = 1; k < j; ++k) s -= L(j, k) * L(j, k);
      L(j, j) = std::sqrt(s);
    }
    for (int i = j + 1; i <= n; ++i) {
      if (Carried(i, j)) continue;
      double s = Target(i, j);
      for (int k = 1; k < j; ++k) s -= L(i, k) * L(j, k);
      L(i, j) = s / L(j, j);
    }
  }
}

// The same relations differentiated: sum over k <= j of dL(i, k) L(j, k) +
// L(i, k) dL(j, k) = 0 for every element held.
void holdfrozenomegaderivative(double* dl) {
  if (!omegahasfrozen()) return;
  const int n = g.leneta;
  const EngineArray<double>& L = g.omegalchol;
  auto D = [&](int i, int j) -> double& { return dl[(i - 1) + (long long)(j - 1) * n]; };
  for (int j = 1; j <= n; ++j) {
    if (!Carried(j, j)) {
      double s = 0;
      for (int k = 1; k < j; ++k) s += L(j, k) * D(j, k);
      D(j, j) = -s / L(j, j);
    }
    for (int i = j + 1; i <= n; ++i) {
      if (Carried(i, j)) continue;
      double s = L(i, j) * D(j, j);
      for (int k = 1; k < j; ++k) s += D(i, k) * L(j, k) + L(i, k) * D(j, k);
      D(i, j) = -s / L(j, j);
    }
  }
}

void restorefrozenomega() {
  const int n = g.leneta;
  if (n <= 0 || !g.omegamask.created()) return;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      if (g.omegamask(i, j) == -1) g.omega(i, j) = g.omegafreeze(i, j);
}

void frozenomegamaximum(const double* s, const int* copyof, double* omega) {
  const int n = g.leneta;
  const std::size_t nn = (std::size_t)n * n;
  // Groups: an element of the structure and its mirror are one free value,
  // joined by the copies of a repeated block; the others are held.
  std::vector<int> group(nn, -1);
  std::vector<double> held(nn, 0.0);
  int m = 0;
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) {
      const std::size_t k = (std::size_t)(i - 1) + (std::size_t)(j - 1) * n;
      const std::size_t mirror = (std::size_t)(j - 1) + (std::size_t)(i - 1) * n;
      if (Carried(i, j) || (g.omegamask(i, j) != 0 && g.omegamask(i, j) != -1)) {
        const std::size_t first = copyof != nullptr ? (std::size_t)copyof[k] : k;
        group[k] = group[mirror] = first < k && group[first] >= 0 ? group[first] : m++;
      } else {
        held[k] = held[mirror] = Target(i, j);
      }
    }
  std::vector<double> start(omega, omega + nn);
  if (heldcovariancemaximum(n, s, group.data(), held.data(), start.data(), omega) >= 0) return;
  for (std::size_t k = 0; k < nn; ++k) omega[k] = group[k] < 0 ? held[k] : s[k];
}
