// The Jacobian of the external packed parameters (omega's elements) with
// respect to the internal ones (the elements of omega's Cholesky factor L),
// built exactly through the model's packing: a unit change dL of one packed
// factor element changes omega by dL L' + L dL', where dL includes the change
// of the factor's other elements that holds omega's frozen elements still
// (FrozenOmega.h). int_to_ext applies it to a covariance by the delta
// method.
#include <vector>

#include "engine/FrozenOmega.h"
#include "engine/StandardErrors.h"
#include "engine/StdErrSupport.h"

using namespace stderrsupport;

namespace {

GlobalVariables& g = global_variables;

// dOmega = dL L' + L dL' for the unit dL in diomegalchol.
void OmegaDerivative() {
  const int ne = g.leneta;
  EngineArray<double>&L = g.omegalchol, &dL = g.diomegalchol, &dO = g.djomegalchol;
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i) dO(i, j) = 0;
  for (int k = 1; k <= ne; ++k)
    for (int i = 1; i <= ne; ++i) {
      double s = 0;
      for (int q = 1; q <= ne; ++q) s += dL(k, q) * L(i, q);
      dO(k, i) += s;
      dO(i, k) += s;
    }
}

}  // namespace

void jacobiancalculation() {
  const int nt = g.ntheta, np = g.npackglobal, ne = g.leneta;
  const int m = np - nt;
  if (m <= 0) return;
  EngineArray<double>& J = standarderrorvariables.zjacobparmap;
  // The thetas in front of the work vector are those of the current state:
  // the unpacking below writes them back into theta and sigmalchol.
  PackInternal(g.x.data());
  for (int j = 1; j <= m; ++j) {
    for (int a = nt + 1; a <= np; ++a) g.x(a) = 0;
    g.x(nt + j) = 1.0;
    // A fresh dL: only the packed element of entry j is 1.
    for (long long k = 1; k <= g.diomegalchol.size(); ++k) g.diomegalchol(k) = 0;
    int ld = ne;
    unpackparameters1_(Storage(g.theta), Storage(g.diomegalchol), &g.sigmalchol, g.x.data(), &ld);
    for (int c = 2; c <= ne; ++c)
      for (int r = 1; r < c; ++r) {
        g.omegalchol(r, c) = 0;
        g.diomegalchol(r, c) = 0;
      }
    holdfrozenomegaderivative(g.diomegalchol.data());
    OmegaDerivative();
    Pack(g.djomegalchol, g.x.data());
    for (int a = 1; a <= m; ++a) J(nt + a, nt + j) = g.x(nt + a);
  }
}

void int_to_ext(double* covmat_int, double* covmat_ext, int* ld, int* n) {
  const int nn = *n;
  const long long l = *ld;
  auto In = [&](int i, int j) -> double& { return covmat_int[(i - 1) + (j - 1) * l]; };
  auto Ex = [&](int i, int j) -> double& { return covmat_ext[(i - 1) + (j - 1) * l]; };
  if (g.idengine == 6) {
    for (int j = 1; j <= nn; ++j)
      for (int i = 1; i <= nn; ++i) Ex(i, j) = In(i, j);
    return;
  }
  const EngineArray<double>& J = standarderrorvariables.zjacobparmap;
  std::vector<double> wrkvec((std::size_t)(nn > 0 ? nn : 0));
  // J C, column by column.
  for (int j = 1; j <= nn; ++j) {
    for (int i = 1; i <= nn; ++i) {
      double s = 0;
      for (int k = 1; k <= nn; ++k) s += J(i, k) * In(k, j);
      wrkvec[(std::size_t)i - 1] = s;
    }
    for (int i = 1; i <= nn; ++i) Ex(i, j) = wrkvec[(std::size_t)i - 1];
  }
  // (J C) J', row by row.
  for (int i = 1; i <= nn; ++i) {
    for (int j = 1; j <= nn; ++j) {
      double s = 0;
      for (int k = 1; k <= nn; ++k) s += Ex(i, k) * J(j, k);
      wrkvec[(std::size_t)j - 1] = s;
    }
    for (int j = 1; j <= nn; ++j) Ex(i, j) = wrkvec[(std::size_t)j - 1];
  }
}
