// The standard-error table helpers shared by the writers of standard errors:
// the validity test of a block, the parameter rows of the table and the
// derivatives of the secondary parameters by the fixed effects.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ModelAPI.h"
#include "driver/RunOptions.h"
#include "driver/Tarvex.h"
#include "engine/ThetaBounds.h"
#include "output/OutputRoutines.h"

namespace {

// Element (p, q) of a block; NaN outside the table.
double TableElement(const std::vector<double>& table, int nPack, int block, int p, int q) {
  if (p < 0 || q < 0 || p >= nPack || q >= nPack || block < 0) return std::nan("");
  const size_t at = static_cast<size_t>(block) * nPack * nPack + p +
                    static_cast<size_t>(q) * nPack;
  return at < table.size() ? table[at] : std::nan("");
}

bool VarianceComputed(const std::vector<double>& table, int nPack, int block, int p) {
  const double v = TableElement(table, nPack, block, p, p);
  return std::isfinite(v) && v >= 0.0;
}

}  // namespace

std::vector<int> HeldFixedEffects(int nFixef) {
  std::vector<int> held;
  for (int i = 0; i < nFixef; ++i) {
    char name[256] = "";
    int k = i;
    GetFixefName(&k, name);
    double lo = 0, init = 0, hi = 0;
    if (GetFixefLowInitHigh(name, &lo, &init, &hi) == 1 && !nobound(lo) && !nobound(hi) && lo == hi)
      held.push_back(i);
  }
  return held;
}

int EstimatedParameterCount(int nPack, int nFixef) {
  const int all = iMethod == 6 ? GetNTheta() : nPack;
  return all - static_cast<int>(HeldFixedEffects(nFixef).size());
}

double StderrTableCovariance(const std::vector<double>& table, int nPack, int block, int p,
                             int q) {
  if (!VarianceComputed(table, nPack, block, p) || !VarianceComputed(table, nPack, block, q))
    return 0.0;
  const double c = TableElement(table, nPack, block, p, q);
  return std::isfinite(c) ? c : 0.0;
}

bool CTarvex::IsStderrTableOK(int nPack, int which,
                              const std::vector<double>& table) const {
  if (nPack < 1) return false;
  // The table has three blocks; any other kind names a block that the
  // framework never filled.
  if (which < 0 || which > 2) return false;
  const size_t at = static_cast<size_t>(nPack) * nPack * which;
  if (at >= table.size()) return false;
  // The engines mark a block not computed by a negative first element. A
  // first variance of 0 is that of a theta held at its value (its bounds
  // equal), which has none; the block then holds the others'.
  const double first = table[at];
  if (!std::isfinite(first) || first < 0.0) return false;
  for (int p = 0; p < nPack; ++p)
    if (VarianceComputed(table, nPack, which, p) && TableElement(table, nPack, which, p, p) > 0)
      return true;
  return false;
}

void CTarvex::GetIaStderrIndex(int nFixef, int /*nRanef5*/, int nError,
                               std::vector<int>& indices,
                               std::vector<std::string>& names) const {
  auto thetaOf = [](int k) {
    return k >= 0 && k < static_cast<int>(iaFixefErr2Theta.size())
               ? iaFixefErr2Theta[k]
               : -1;
  };
  char name[256];
  for (int i = 0; i < nFixef; ++i) {
    name[0] = '\0';
    GetFixefName(&i, name);
    names.push_back(name);
    indices.push_back(thetaOf(i));
  }
  for (int k = 0; k < nError; ++k) {
    std::snprintf(name, sizeof name, "stdev%d", k);
    names.push_back(name);
    indices.push_back(thetaOf(nFixef + k));
  }
  char a[256], b[256];
  for (int i = 0; i < nEta5; ++i) {
    for (int j = 0; j <= i; ++j) {
      int ii = i, jj = j, index = -1;
      a[0] = b[0] = '\0';
      GetRanef5Name(&ii, a);
      GetRanef5Name(&jj, b);
      GetPackedIndexRanCov(&ii, &jj, &index);
      names.push_back(std::string(a) + "-" + b);
      indices.push_back(index);
    }
  }
}

void CTarvex::GetDSecDFix(int nFixef, int nSec, double* fixef,
                          double* out) const {
  if (nSec <= 0) return;
  // Room for every secondary parameter the model writes.
  const int nModel = GetNSecondary();
  const size_t room = static_cast<size_t>(nSec > nModel ? nSec : nModel);
  std::vector<double> low(room, 0.0), high(room, 0.0);
  for (int i = 0; i < nFixef; ++i) {
    const double x = fixef[i];
    double h = 1e-6 * std::fabs(x);
    if (h < 1e-9) h = 1e-9;
    int n = 0;
    fixef[i] = x - h;
    GetSecondary(&n, low.data());
    fixef[i] = h + x;
    GetSecondary(&n, high.data());
    fixef[i] = x;
    for (int k = 0; k < nSec; ++k)
      out[static_cast<size_t>(i) * nSec + k] = (high[k] - low[k]) / (2 * h);
  }
}
