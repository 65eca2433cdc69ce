// The maximum of the expected complete-data log likelihood over an omega
// with elements held (FrozenOmega.h).
//
// Per subject the objective is f(omega) = -log|omega| - tr(W s), W the
// inverse of omega. In the direction E (symmetric) its derivative is
// tr(G E), G = W s W - W, and its second derivative along E and F is
// tr(W E W F) - tr(F W E P) - tr(E W F P), P = W s W. A free parameter moves
// the elements it stands for together (an element and its mirror, and the
// copies of a repeated block), so its direction is the sum of the unit
// matrices of those positions. Without held elements the maximum is s
// itself; with some, the free ones are found by Newton's method from a
// positive definite start, each step damped until the Hessian is negative
// definite and halved until omega stays positive definite and f rises.
#include <cmath>
#include <limits>
#include <vector>

#include "engine/FrozenOmega.h"
#include "engine/GlobalVariables.h"
#include "engine/Lapack.h"

namespace {

struct Problem {
  int n = 0, m = 0;
  const double* s = nullptr;
  std::vector<std::vector<int>> positions;  // per parameter, column-major positions
};

// The lower Cholesky factor of a (n x n) in l; false when a is not positive
// definite (or not finite).
bool Factor(int n, const double* a, std::vector<double>& l) {
  l.assign(a, a + (std::size_t)n * n);
  for (double v : l)
    if (!std::isfinite(v)) return false;
  int info = 0;
  dpotrf_("L", &n, l.data(), &n, &info, 1);
  return info == 0;
}

// f at omega, with W (the inverse) left in w; -infinity when omega is not
// positive definite.
double Objective(const Problem& p, const std::vector<double>& omega, std::vector<double>& w) {
  const int n = p.n;
  if (!Factor(n, omega.data(), w)) return -std::numeric_limits<double>::infinity();
  double logdet = 0;
  for (int i = 0; i < n; ++i) logdet += 2 * std::log(w[(std::size_t)i * (n + 1)]);
  int info = 0;
  int nn = n;
  dpotri_("L", &nn, w.data(), &nn, &info, 1);
  if (info != 0) return -std::numeric_limits<double>::infinity();
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) w[(std::size_t)i + (std::size_t)j * n] = w[(std::size_t)j + (std::size_t)i * n];
  double trace = 0;
  for (std::size_t k = 0; k < (std::size_t)n * n; ++k) trace += w[k] * p.s[k];
  return -logdet - trace;
}

// The gradient and the negated Hessian of f in the free parameters at the
// omega whose inverse is w.
void Derivatives(const Problem& p, const std::vector<double>& w, std::vector<double>& grad,
                 std::vector<double>& neghess) {
  const int n = p.n, m = p.m;
  const std::size_t nn = (std::size_t)n;
  std::vector<double> ws(nn * nn, 0.0), pm(nn * nn, 0.0);
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t k = 0; k < nn; ++k) {
      const double skj = p.s[k + j * nn];
      if (skj == 0) continue;
      for (std::size_t i = 0; i < nn; ++i) ws[i + j * nn] += w[i + k * nn] * skj;
    }
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t k = 0; k < nn; ++k) {
      const double wkj = w[k + j * nn];
      for (std::size_t i = 0; i < nn; ++i) pm[i + j * nn] += ws[i + k * nn] * wkj;
    }
  auto W = [&](int r, int c) { return w[(std::size_t)r + (std::size_t)c * nn]; };
  auto P = [&](int r, int c) { return pm[(std::size_t)r + (std::size_t)c * nn]; };
  grad.assign((std::size_t)m, 0.0);
  neghess.assign((std::size_t)m * m, 0.0);
  for (int k = 0; k < m; ++k) {
    for (int pos : p.positions[(std::size_t)k]) grad[(std::size_t)k] += pm[(std::size_t)pos] - w[(std::size_t)pos];
    for (int l = 0; l <= k; ++l) {
      double h = 0;
      for (int pk : p.positions[(std::size_t)k]) {
        const int a = pk % n, b = pk / n;
        for (int pl : p.positions[(std::size_t)l]) {
          const int c = pl % n, d = pl / n;
          h += W(d, a) * W(b, c) - W(d, a) * P(b, c) - W(b, c) * P(d, a);
        }
      }
      neghess[(std::size_t)k + (std::size_t)l * m] = neghess[(std::size_t)l + (std::size_t)k * m] = -h;
    }
  }
}

// The Newton direction d with (-H + lambda D) d = grad, lambda 0 when -H is
// positive definite and otherwise raised until the matrix is (D its
// diagonal, at least a small multiple of its largest entry).
bool Direction(int m, const std::vector<double>& grad, const std::vector<double>& neghess,
               std::vector<double>& d) {
  double big = 0;
  for (int k = 0; k < m; ++k) big = std::fmax(big, std::fabs(neghess[(std::size_t)k * (m + 1)]));
  if (!(big > 0) || !std::isfinite(big)) return false;
  std::vector<double> a;
  for (double lambda = 0; lambda <= 1e12; lambda = lambda == 0 ? 1e-8 : lambda * 10) {
    a = neghess;
    for (int k = 0; k < m; ++k) {
      double& diag = a[(std::size_t)k * (m + 1)];
      diag += lambda * std::fmax(std::fabs(diag), 1e-10 * big);
    }
    int info = 0, mm = m, one = 1;
    dpotrf_("L", &mm, a.data(), &mm, &info, 1);
    if (info != 0) continue;
    d = grad;
    dpotrs_("L", &mm, &one, a.data(), &mm, d.data(), &mm, &info, 1);
    return info == 0;
  }
  return false;
}

void SetFree(const Problem& p, const std::vector<double>& values, std::vector<double>& omega) {
  for (int k = 0; k < p.m; ++k)
    for (int pos : p.positions[(std::size_t)k]) omega[(std::size_t)pos] = values[(std::size_t)k];
}

}  // namespace

int heldcovariancemaximum(int n, const double* s, const int* group, const double* held,
                          const double* start, double* omega) {
  Problem p;
  p.n = n;
  p.s = s;
  const std::size_t nn = (std::size_t)n * n;
  for (std::size_t k = 0; k < nn; ++k)
    if (group[k] >= p.m) p.m = group[k] + 1;
  p.positions.assign((std::size_t)p.m, {});
  for (std::size_t k = 0; k < nn; ++k)
    if (group[k] >= 0) p.positions[(std::size_t)group[k]].push_back((int)k);

  // The candidates for the start: the moments with the held elements
  // written over them (each parameter the mean of its elements), the
  // caller's start, and the moments' diagonal with the held elements.
  std::vector<double> w, best(nn), trial(nn), values((std::size_t)p.m), bestvalues;
  double fbest = -std::numeric_limits<double>::infinity();
  for (int candidate = 0; candidate < 3; ++candidate) {
    if (candidate == 1 && start == nullptr) continue;
    const double* from = candidate == 1 ? start : s;
    for (int k = 0; k < p.m; ++k) {
      double sum = 0;
      int count = 0;
      for (int pos : p.positions[(std::size_t)k]) {
        const bool diagonal = pos % n == pos / n;
        if (candidate == 2 && !diagonal) continue;
        sum += from[pos];
        ++count;
      }
      values[(std::size_t)k] = count > 0 ? sum / count : 0.0;
    }
    for (std::size_t k = 0; k < nn; ++k) trial[k] = group[k] < 0 ? held[k] : 0.0;
    SetFree(p, values, trial);
    const double f = Objective(p, trial, w);
    if (f > fbest) {
      fbest = f;
      best = trial;
      bestvalues = values;
    }
  }
  if (!std::isfinite(fbest)) return -1;

  std::vector<double> grad, neghess, d, moved((std::size_t)p.m);
  int iterations = 0;
  while (p.m > 0 && iterations < 100) {
    ++iterations;
    Objective(p, best, w);
    Derivatives(p, w, grad, neghess);
    if (!Direction(p.m, grad, neghess, d)) break;
    // The step relative to the size of the elements it moves.
    double relative = 0;
    for (int k = 0; k < p.m; ++k) {
      const int pos = p.positions[(std::size_t)k][0], a = pos % n, b = pos / n;
      const double size = std::sqrt(best[(std::size_t)a * (n + 1)] * best[(std::size_t)b * (n + 1)]);
      relative = std::fmax(relative, std::fabs(d[(std::size_t)k]) / size);
    }
    // A step at the rounding of the elements: the maximum (the moments
    // themselves, where the held elements equal theirs or only make
    // blocks).
    if (relative < 1e-14) break;
    // Near the maximum f changes at its rounding: Newton's step is taken
    // unless it lowers f beyond that.
    const double slack = relative < 1e-8 ? 1e-13 * std::fmax(1.0, std::fabs(fbest)) : 0.0;
    double t = 1;
    for (; t > 1e-12; t *= 0.5) {
      for (int k = 0; k < p.m; ++k)
        moved[(std::size_t)k] = bestvalues[(std::size_t)k] + t * d[(std::size_t)k];
      trial = best;
      SetFree(p, moved, trial);
      const double f = Objective(p, trial, w);
      if (f > fbest || (slack > 0 && f >= fbest - slack)) {
        fbest = f;
        best = trial;
        bestvalues = moved;
        break;
      }
    }
    if (t <= 1e-12) break;
  }
  for (std::size_t k = 0; k < nn; ++k) omega[k] = best[k];
  return iterations;
}
