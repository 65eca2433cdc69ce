// The regression columns the data do not inform (UninformedColumns.h).
#include "engines/sampling/UninformedColumns.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/EndVerdict.h"
#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "ode/FortranFormat.h"

namespace {

std::vector<UninformedColumn> lastHeld;

// A share of a column's size below which an informed column takes no part
// in the combination that copies another (rounding's share of it).
constexpr double kAlongsideShare = 1e-6;

// The informed columns whose combination column k is, from the factor's
// row y of it (y = L^-1 a(informed, k)): the coefficients L^-T y, each
// counted by the size of its column.
std::vector<int> Alongside(int nreg, const double* a, const std::vector<int>& informed,
                           const std::vector<double>& factor, std::vector<double> y, int k) {
  const int m = static_cast<int>(informed.size());
  for (int j = m - 1; j >= 0; --j) {
    for (int i = j + 1; i < m; ++i) y[j] -= factor[i + j * static_cast<std::size_t>(m)] * y[i];
    y[j] /= factor[j + j * static_cast<std::size_t>(m)];
  }
  std::vector<int> list;
  const double size = std::sqrt(a[k + k * nreg]);
  for (int j = 0; j < m; ++j) {
    const int c = informed[j];
    if (std::fabs(y[j]) * std::sqrt(a[c + c * nreg]) > kAlongsideShare * size) list.push_back(c + 1);
  }
  return list;
}

std::string Name(int theta) {
  return theta > 0 ? PackedParameterName(theta) : std::string("a coefficient without a theta");
}

std::string NameList(const std::vector<int>& thetas) {
  std::string list;
  for (std::size_t i = 0; i < thetas.size(); ++i) {
    if (i > 0) list += i + 1 == thetas.size() ? " and " : ", ";
    list += Name(thetas[i]);
  }
  return list;
}

// What the data lack for one held column, as a clause.
std::string Lack(const UninformedColumn& u) {
  std::string what;
  if (u.alongside.empty())
    what = "its column of the C matrix is 0 for every subject with observations (the covariate "
           "it multiplies is 0 throughout)";
  else
    what = "its column of the C matrix is " +
           std::string(u.alongside.size() == 1 ? "a multiple of that of " : "a combination of those of ") +
           NameList(u.alongsidethetas) +
           " for every subject with observations (a covariate with one value throughout, or "
           "covariates alike), so the data inform only " +
           (u.alongside.size() == 1 ? "the two together" : "them all together");
  const double value = u.theta > 0 && u.theta <= global_variables.ntheta
                           ? global_variables.theta(u.theta)
                           : 0.0;
  return what + "; the regression of the typical values held it at " +
         fortfmt::CText("%.6g", value);
}

bool SameColumns(const std::vector<UninformedColumn>& a, const std::vector<UninformedColumn>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].column != b[i].column || a[i].alongside != b[i].alongside) return false;
  return true;
}

}  // namespace

void splitregressioncolumns(int nreg, const double* a, const std::vector<int>& free,
                            std::vector<int>& informed, std::vector<UninformedColumn>& held) {
  informed.clear();
  held.clear();
  // The lower Cholesky factor of the informed columns' block, grown a row at
  // a time (order m, leading dimension nreg).
  std::vector<double> factor, next;
  for (int k = 0; k < nreg; ++k) {
    if (free[k] == 0) continue;
    const double own = a[k + k * nreg];
    const int m = static_cast<int>(informed.size());
    std::vector<double> y(m);
    double rest = own;
    for (int j = 0; j < m; ++j) {
      double v = a[informed[j] + k * nreg];
      for (int i = 0; i < j; ++i) v -= factor[j + i * static_cast<std::size_t>(m)] * y[i];
      y[j] = v / factor[j + j * static_cast<std::size_t>(m)];
      rest -= y[j] * y[j];
    }
    if (!(own > 0) || !std::isfinite(own)) {
      held.push_back({k + 1, {}, 0, {}});
    } else if (!(rest > kInformedShare * own)) {
      held.push_back({k + 1, Alongside(nreg, a, informed, factor, y, k), 0, {}});
    } else {
      // The factor grows by the row y and the diagonal sqrt(rest).
      next.assign(static_cast<std::size_t>(m + 1) * (m + 1), 0.0);
      for (int j = 0; j < m; ++j)
        for (int i = j; i < m; ++i)
          next[i + j * static_cast<std::size_t>(m + 1)] = factor[i + j * static_cast<std::size_t>(m)];
      for (int j = 0; j < m; ++j) next[m + j * static_cast<std::size_t>(m + 1)] = y[j];
      next[m + m * static_cast<std::size_t>(m + 1)] = std::sqrt(rest);
      factor.swap(next);
      informed.push_back(k);
    }
  }
}

const std::vector<UninformedColumn>& regressionuninformed() { return lastHeld; }

void noteregressionuninformed(std::vector<UninformedColumn> held,
                              const std::vector<int>& columntheta) {
  auto theta = [&](int column) {
    return column >= 1 && column <= static_cast<int>(columntheta.size()) ? columntheta[column - 1]
                                                                          : 0;
  };
  for (UninformedColumn& u : held) {
    u.theta = theta(u.column);
    u.alongsidethetas.clear();
    for (int c : u.alongside) u.alongsidethetas.push_back(theta(c));
  }
  const bool changed = !SameColumns(held, lastHeld);
  lastHeld = std::move(held);
  if (!changed || lastHeld.empty() || myid != 0) return;
  EngineLog log(false, true);
  for (const UninformedColumn& u : lastHeld)
    log.Record(fortfmt::Record().Text("lrtheta: " + Name(u.theta) + " is not informed by the data: " +
                                      Lack(u)));
}

void forgetregressionuninformed() { lastHeld.clear(); }

void judgeuninformedthetas() {
  if (lastHeld.empty()) return;
  std::vector<int> thetas;
  std::string lack;
  for (const UninformedColumn& u : lastHeld) {
    thetas.push_back(u.theta);
    lack += (lack.empty() ? "" : "; ") +
            (lastHeld.size() == 1 ? std::string() : Name(u.theta) + ": ") + Lack(u);
  }
  const bool one = thetas.size() == 1;
  const std::string advice = std::string("Hold ") + (one ? "it" : "them") +
                             " at a value (low, init and high the same in /fixef), or leave " +
                             (one ? "it" : "them") + " out of the model for these data.";
  const EndFault fault{NameList(thetas),
                       std::string("the data do not inform ") + (one ? "it" : "them") + ": " + lack,
                       advice};
  if (ConvergedCode(global_variables.iexitcode)) return JudgeEnd(fault);
  EngineWarning("The data do not inform " + fault.parameter + ": " + lack + ". " + advice);
}
