// The regression columns the data do not inform (UninformedColumns.h).
#include "engines/sampling/UninformedColumns.h"

#include <cmath>
#include <string>
#include <vector>

#include "driver/Utilities.h"
#include "engine/EndProbe.h"
#include "engine/EndVerdict.h"
#include "engine/EngineFramework.h"
#include "engine/EngineLog.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "ode/FortranFormat.h"

namespace {

std::vector<UninformedColumn> lastHeld;
// Whether the method fitted those columns' thetas itself (methods 2 to 6)
// rather than holding them, and whether each column stands for the log of
// its theta (as fitted).
bool fitted = false;
std::vector<int> lastLogged;

// A share of a column's size below which an informed column takes no part
// in the combination that copies another (rounding's share of it).
constexpr double kAlongsideShare = 1e-6;

// Column k (from 0) as a combination of the informed columns, from the
// factor's row y of it (y = L^-1 a(informed, k)): the coefficients L^-T y,
// each counted by the size of its column.
UninformedColumn Alongside(int nreg, const double* a, const std::vector<int>& informed,
                           const std::vector<double>& factor, std::vector<double> y, int k) {
  const int m = static_cast<int>(informed.size());
  for (int j = m - 1; j >= 0; --j) {
    for (int i = j + 1; i < m; ++i) y[j] -= factor[i + j * static_cast<std::size_t>(m)] * y[i];
    y[j] /= factor[j + j * static_cast<std::size_t>(m)];
  }
  UninformedColumn u;
  u.column = k + 1;
  const double size = std::sqrt(a[k + k * nreg]);
  for (int j = 0; j < m; ++j) {
    const int c = informed[j];
    if (std::fabs(y[j]) * std::sqrt(a[c + c * nreg]) > kAlongsideShare * size) {
      u.alongside.push_back(c + 1);
      u.coefficients.push_back(y[j]);
    }
  }
  return u;
}

std::string Name(int theta) {
  return theta > 0 ? PackedParameterName(theta) : std::string("a coefficient without a theta");
}

std::string NameList(const std::vector<int>& thetas) {
  std::vector<std::string> names;
  for (int theta : thetas) names.push_back(Name(theta));
  return ListedInWords(names);
}

double Value(int theta) {
  return theta > 0 && theta <= global_variables.ntheta ? global_variables.theta(theta) : 0.0;
}

bool Logged(int column) {
  return column >= 1 && column <= static_cast<int>(lastLogged.size()) &&
         lastLogged[column - 1] != 0;
}

// A column's term of the regression: its theta, or the log of it.
std::string Term(int column, int theta) {
  return Logged(column) ? "log(" + Name(theta) + ")" : Name(theta);
}
double TermValue(int column, int theta) {
  return Logged(column) ? std::log(Value(theta)) : Value(theta);
}

// What the data inform of a column that the others copy, as fitted: for
// each partner, its term plus the coefficient times the column's own (the
// C matrix gives the two only in that sum), and the values the fit gave
// those sums.
std::string Informed(const UninformedColumn& u) {
  std::vector<std::string> sums, values;
  for (std::size_t j = 0; j < u.alongside.size(); ++j) {
    const double c = u.coefficients[j];
    const std::string times =
        std::fabs(std::fabs(c) - 1) < 1e-9 ? "" : fortfmt::CText("%.5g", std::fabs(c)) + " ";
    sums.push_back(Term(u.alongside[j], u.alongsidethetas[j]) + (c < 0 ? " - " : " + ") + times +
                   Term(u.column, u.theta));
    values.push_back(fortfmt::CText("%.6g", TermValue(u.alongside[j], u.alongsidethetas[j]) +
                                                c * TermValue(u.column, u.theta)));
  }
  const bool one = u.alongside.size() == 1;
  std::string gave;
  for (std::size_t j = 0; j < u.alongsidethetas.size(); ++j)
    gave += ", " + Name(u.alongsidethetas[j]) + " " +
            fortfmt::CText("%.6g", Value(u.alongsidethetas[j]));
  return "so the data inform only " + ListedInWords(sums) + ", which the fit put at " +
         ListedInWords(values) + ", and not how " +
         (one ? "that sum splits" : "those sums split") + ": the fit gave " + Name(u.theta) + " " +
         fortfmt::CText("%.6g", Value(u.theta)) + gave;
}

// What the data lack for one column, as a clause.
std::string Lack(const UninformedColumn& u) {
  if (u.alongside.empty())
    return "its column of the C matrix is 0 for every subject with observations (the covariate "
           "it multiplies is 0 throughout)" +
           std::string(fitted ? ", so -LL does not depend on it; the fit left it at "
                              : "; the regression of the typical values held it at ") +
           fortfmt::CText("%.6g", Value(u.theta));
  const std::string what =
      "its column of the C matrix is " +
      std::string(u.alongside.size() == 1 ? "a multiple of that of "
                                          : "a combination of those of ") +
      NameList(u.alongsidethetas) +
      " for every subject with observations (a covariate with one value throughout, or "
      "covariates alike), ";
  if (fitted) return what + Informed(u);
  return what + "so the data inform only " +
         (u.alongside.size() == 1 ? "the two together" : "them all together") +
         "; the regression of the typical values held it at " +
         fortfmt::CText("%.6g", Value(u.theta));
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
      held.push_back({k + 1, {}, {}, 0, {}});
    } else if (!(rest > kInformedShare * own)) {
      held.push_back(Alongside(nreg, a, informed, factor, y, k));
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

namespace {

// The columns noted, with their thetas; their thetas left out of the end's
// single moves. Whether the set differs from the one before.
bool Take(std::vector<UninformedColumn> held, const std::vector<int>& columntheta) {
  auto theta = [&](int column) {
    return column >= 1 && column <= static_cast<int>(columntheta.size()) ? columntheta[column - 1]
                                                                          : 0;
  };
  std::vector<int> thetas;
  for (UninformedColumn& u : held) {
    u.theta = theta(u.column);
    u.alongsidethetas.clear();
    for (int c : u.alongside) u.alongsidethetas.push_back(theta(c));
    if (u.theta > 0) thetas.push_back(u.theta);
  }
  LeaveOutOfSingleMoves(thetas);
  const bool changed = !SameColumns(held, lastHeld);
  lastHeld = std::move(held);
  return changed;
}

}  // namespace

void noteregressionuninformed(std::vector<UninformedColumn> held,
                              const std::vector<int>& columntheta) {
  fitted = false;
  lastLogged.clear();
  const bool changed = Take(std::move(held), columntheta);
  if (!changed || lastHeld.empty() || myid != 0) return;
  EngineLog log(false, true);
  for (const UninformedColumn& u : lastHeld)
    log.Record(fortfmt::Record().Text("lrtheta: " + Name(u.theta) + " is not informed by the data: " +
                                      Lack(u)));
}

void notefitteduninformed(std::vector<UninformedColumn> found, const std::vector<int>& columntheta,
                          const std::vector<int>& columnlog) {
  fitted = true;
  lastLogged = columnlog;
  Take(std::move(found), columntheta);
}

void forgetregressionuninformed() {
  lastHeld.clear();
  LeaveOutOfSingleMoves({});
}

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
  // Wherever the data leave a combination open, -LL is the same all along
  // it: the end is one point of a ridge, not an end short of an optimum.
  const EndFault fault{NameList(thetas),
                       std::string("the data do not inform ") + (one ? "it" : "them") + ": " + lack,
                       advice, "the estimates are one of many that fit the data equally well"};
  if (JudgedCode(global_variables.iexitcode)) return JudgeEnd(fault);
  EngineWarning("The data do not inform " + fault.parameter + ": " + lack + ". " + advice);
}

void judgefitteduninformed() {
  notecmatrixuninformed();
  judgeuninformedthetas();
}
