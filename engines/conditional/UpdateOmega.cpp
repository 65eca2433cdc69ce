// The closed-form omega step of the iterated two-stage engine: the new omega
// is (1/N) times the sum over the subjects of the outer products of their
// etas plus r times the sum of their inverse eta Hessians, restricted to the
// model's block structure, its frozen elements at their values.
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/FrozenOmega.h"
#include "engine/GlobalVariables.h"
#include "engine/OmegaHelpers.h"
#include "engines/conditional/ConditionalRoutines.h"

namespace {

std::vector<double> etasum, etacov;

}  // namespace

void updateomega(double* etatable2, int* ld, int* r) {
  GlobalVariables& g = global_variables;
  const int ne = g.leneta, ns = g.nsub;
  if (ne <= 0 || ns <= 0) return;
  // The complete eta table on every process: each process holds only the
  // columns of its own subjects, the others are zero.
  int count = ne * ns;
  etasum.assign(static_cast<std::size_t>(count) + 1, 0.0);
  for (int l = 0; l < ns; ++l)
    for (int i = 0; i < ne; ++i) etasum[i + l * ne] = etatable2[i + static_cast<long long>(l) * *ld];
  globalvec(etasum.data(), &count);
  const double rn = 1.0 / ns;
  etacov.assign(static_cast<std::size_t>(ne) * ne, 0.0);
  for (int j = 0; j < ne; ++j)
    for (int i = 0; i < ne; ++i) {
      double s = 0;
      for (int l = 0; l < ns; ++l) s += etasum[i + l * ne] * rn * etasum[j + l * ne];
      etacov[i + j * ne] = g.etainvhessacc(i + 1, j + 1) * *r / ns + s;
    }
  // The block structure is imposed on the covariance before it is factored:
  // zeroing entries of the factor instead would shrink every variance after
  // the first whenever the etas correlate.
  truncomega_(etacov.data());
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i) g.omega(i, j) = etacov[(i - 1) + (j - 1) * ne];
  restorefrozenomega();
  updatedecomp();
}
