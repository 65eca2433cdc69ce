// Typical sizes of the packed parameters (TypicalSizes.h).
#include "engine/TypicalSizes.h"

#include <cmath>
#include <vector>

#include "engine/DataScales.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"

namespace {

GlobalVariables& g = global_variables;

// The packed entries of a factor whose element (i, j) holds rowvalue(max(i,
// j)), the row of the lower triangle it lies in; packed holds npackglobal + 1
// values, the thetas' entries 0. Returns the packed length.
template <class RowValue>
int PackRowValues(RowValue rowvalue, std::vector<double>& packed) {
  const int ne = g.leneta;
  std::vector<double> rows(static_cast<std::size_t>(ne) * ne);
  for (int j = 1; j <= ne; ++j)
    for (int i = 1; i <= ne; ++i) rows[(i - 1) + (j - 1) * ne] = rowvalue(i > j ? i : j);
  std::vector<double> theta(g.ntheta + 1, 0.0);
  packed.assign(static_cast<std::size_t>(g.npackglobal) + 1, 0.0);
  double sigma = 0;
  int ld = ne, np = 0;
  packparameters1_(theta.data(), rows.data(), &sigma, packed.data(), &ld, &np);
  return np > g.npackglobal ? g.npackglobal : np;
}

// The floor of a typical size from the standard-error scale of its
// parameter and the constant that serves parameters on a log scale: the
// larger of the two, but the constant at most kFloorToScale times the scale,
// so that data in small units (a response in units of 1e-6) do not meet a
// floor thousands of times the sizes that they give. No scale: the constant.
double Floor(double scale, double constant) {
  if (!(scale > 0)) return constant;
  return std::fmax(scale, std::fmin(constant, kFloorToScale * scale));
}

}  // namespace

double ThetaTypicalSize(int i, double theta) {
  if (theta == 0) return 1.0;
  return std::fmax(std::fabs(theta),
                   Floor(StandardErrorScale(ThetaDataScale(i)), kThetaTypicalSizeFloor));
}

double FactorTypicalSizeFloor(int k) {
  return Floor(StandardErrorScale(RandomEffectDataScale(k)), kFactorTypicalSizeFloor);
}

void FillZeroFactorTypicalSizes(double* typx) {
  if (g.leneta <= 0) return;
  std::vector<double> packed;
  const int np = PackRowValues([](int r) { return g.stddeveta(r); }, packed);
  for (int k = g.ntheta; k < np; ++k)
    if (typx[k] == 0.0) typx[k] = packed[k];
}

void FloorTypicalSizes(double* typx) {
  const int np = g.npackglobal, nt = g.ntheta < np ? g.ntheta : np;
  FillZeroFactorTypicalSizes(typx);
  for (int k = 0; k < nt; ++k) typx[k] = ThetaTypicalSize(k + 1, typx[k]);
  if (g.leneta <= 0) return;
  std::vector<double> floors;
  const int nf = PackRowValues(FactorTypicalSizeFloor, floors);
  for (int k = nt; k < np; ++k)
    typx[k] = std::fmax(std::fabs(typx[k]), k < nf ? floors[k] : kFactorTypicalSizeFloor);
}

std::vector<int> FactorDiagonalPositions() {
  const int ne = g.leneta > 0 ? g.leneta : 0;
  std::vector<double> packed;
  const int np = ne > 0 ? PackRowValues([](int) { return 0.0; }, packed) : 0;
  // The diagonal marked by its random effect's number, every other element 0.
  std::vector<double> marks(static_cast<std::size_t>(ne) * ne, 0.0);
  for (int k = 1; k <= ne; ++k) marks[(k - 1) + (k - 1) * ne] = k;
  std::vector<double> theta(g.ntheta + 1, 0.0);
  double sigma = 0;
  int ld = ne, n = 0;
  if (ne > 0) packparameters1_(theta.data(), marks.data(), &sigma, packed.data(), &ld, &n);
  std::vector<int> at(static_cast<std::size_t>(ne), -1);
  for (int i = g.ntheta; i < np && i < n; ++i) {
    const int k = static_cast<int>(packed[i]);
    if (k >= 1 && k <= ne && packed[i] == k) at[k - 1] = i;
  }
  return at;
}
