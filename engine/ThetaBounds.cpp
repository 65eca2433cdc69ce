// The bounds of the thetas (ThetaBounds.h).
#include "engine/ThetaBounds.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/EngineFramework.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "mutil/MissingValue.h"
#include "ode/FortranFormat.h"

namespace {

// The theta's name as the standard errors' tables give it (the start-up
// copies the model's names there), or "theta i" without one.
std::string ThetaName(int i) {
  const GlobalVariables& g = global_variables;
  std::string name;
  // The index is checked against the size first, so a theta past the end of the names, or one
  // whose name is blank, falls through to its number, as in "theta 3".
  if (g.parametersnames.created() && i <= g.parametersnames.size())
    name = TrimmedText(g.parametersnames(i));
  return name.empty() ? "theta " + std::to_string(i) : name;
}

// "tvV lies at its upper bound 500" (the nearer bound names itself).
std::string AtBoundText(int i) {
  const GlobalVariables& g = global_variables;
  const double v = g.theta(i), lo = g.thetalo(i), hi = g.thetahi(i);
  // With no lower bound the upper one is named; otherwise the upper one must be present and
  // strictly nearer, so a tie names the lower. For v = 499.9 between 0 and 500, 0.1 < 499.9 gives
  // the upper bound.
  const bool upper = nobound(lo) || (!nobound(hi) && hi - v < v - lo);
  return ThetaName(i) + " (" + fortfmt::CText("%.6g", v) + ") lies at its " +
         (upper ? "upper bound " + fortfmt::CText("%.6g", hi)
                : "lower bound " + fortfmt::CText("%.6g", lo));
}

}  // namespace

const char* const kAtBoundAdvice =
    "Widen the bound if the parameter may lie beyond it; a fixed effect can also be held at "
    "the bound (/fixef: low = init = high).";

std::string atboundtext(const std::vector<int>& thetas) {
  std::string text;
  // Three thetas read "a, b and c": only the last takes " and ".
  for (std::size_t k = 0; k < thetas.size(); ++k)
    text += (k == 0 ? "" : k + 1 == thetas.size() ? " and " : ", ") + AtBoundText(thetas[k]);
  const bool one = thetas.size() == 1;
  return text + ": the fit would take " + (one ? "it" : "them") + " beyond, so " +
         (one ? "this estimate is" : "these estimates are") + " not an optimum";
}

bool nobound(double b) { return b == MISSING_VALUE || std::fabs(b) >= 1e10; }

bool thetaheld(int i) {
  const GlobalVariables& g = global_variables;
  // Until both bound arrays exist no theta counts as held.
  if (i < 1 || i > g.ntheta || !g.thetalo.created() || !g.thetahi.created()) return false;
  const double lo = g.thetalo(i), hi = g.thetahi(i);
  return !nobound(lo) && !nobound(hi) && lo == hi;
}

std::vector<int> thetasatbound() {
  GlobalVariables& g = global_variables;
  std::vector<int> at;
  int nt = g.ntheta;
  if (nt <= 0 || !g.theta.created()) return at;
  std::vector<double> scratch((std::size_t)nt);
  // Called for the ibtight flags read below; the mapped values in scratch are dropped.
  boundmap(&nt, g.theta.data(), scratch.data());
  // A held theta sits on both its bounds at once, so it is left out here.
  for (int i = 1; i <= nt; ++i)
    if (g.ibtight(i) == 1 && !thetaheld(i)) at.push_back(i);
  return at;
}

void warnestimatesatbound() {
  GlobalVariables& g = global_variables;
  if (g.stderrbound != 0) return;
  const std::vector<int> at = thetasatbound();
  if (at.empty()) return;
  EngineWarning(atboundtext(at) + ", and " + (at.size() == 1 ? "has" : "have") +
                " no standard error (0 where standard errors are reported). " + kAtBoundAdvice);
}

std::vector<int> thetaswithoutstderr() {
  std::vector<int> list;
  const std::vector<int> at = thetasatbound();
  // Walking by number keeps the list ascending and enters each theta once.
  for (int i = 1; i <= global_variables.ntheta; ++i)
    if (thetaheld(i) || std::find(at.begin(), at.end(), i) != at.end()) list.push_back(i);
  return list;
}

namespace {

void SetRowAndColumn(int i, double* a, int ld, int n, double diagonal) {
  if (i < 1 || i > n) return;
  for (int k = 1; k <= n; ++k) {
    // Column by column, element (r, c) is at (r - 1) + (c - 1) * ld: with ld = 5, i = 2, k = 3
    // this clears a[11], and the next line a[7].
    a[(i - 1) + (std::size_t)(k - 1) * ld] = 0.0;
    a[(k - 1) + (std::size_t)(i - 1) * ld] = 0.0;
  }
  // Set after the loop, which zeroes the diagonal too when k reaches i.
  a[(i - 1) + (std::size_t)(i - 1) * ld] = diagonal;
}

}  // namespace

void isolatethetas(const std::vector<int>& thetas, double* a, int ld, int n) {
  // The 1 keeps the matrix invertible; a zero row would make it singular.
  for (int i : thetas) SetRowAndColumn(i, a, ld, n, 1.0);
}

void clearthetas(const std::vector<int>& thetas, double* a, int ld, int n) {
  // Inversion leaves that 1 on the diagonal, where it would read as a variance, so the same list
  // must be passed here.
  for (int i : thetas) SetRowAndColumn(i, a, ld, n, 0.0);
}
