// The regression step held within the thetas' bounds: the minimum of the
// regression's quadratic form over a box, checked against the minimum found
// by trying every way each coefficient can lie (free, at its lower bound, at
// its upper bound) and keeping the best feasible one. A step already within
// the box is left exactly as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engines/sampling/MStepRoutines.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Problem {
  int n;
  std::vector<double> a, b, lo, hi;
};

double Value(const Problem& p, const std::vector<double>& x) {
  double q = 0;
  for (int i = 0; i < p.n; ++i) {
    q -= p.b[i] * x[i];
    for (int j = 0; j < p.n; ++j) q += 0.5 * x[i] * p.a[i + j * p.n] * x[j];
  }
  return q;
}

// Gaussian elimination on the free coefficients, the others at their bounds.
bool SolveWith(const Problem& p, const std::vector<int>& state, std::vector<double>& x) {
  const int n = p.n;
  x.assign(n, 0.0);
  std::vector<int> free;
  for (int k = 0; k < n; ++k) {
    if (state[k] < 0) x[k] = p.lo[k];
    if (state[k] > 0) x[k] = p.hi[k];
    if (state[k] == 0) free.push_back(k);
    if (!std::isfinite(x[k])) return false;
  }
  const int m = static_cast<int>(free.size());
  std::vector<std::vector<double>> e(m, std::vector<double>(m + 1));
  for (int i = 0; i < m; ++i) {
    double r = p.b[free[i]];
    for (int k = 0; k < n; ++k)
      if (state[k] != 0) r -= p.a[free[i] + k * n] * x[k];
    for (int j = 0; j < m; ++j) e[i][j] = p.a[free[i] + free[j] * n];
    e[i][m] = r;
  }
  for (int c = 0; c < m; ++c) {
    for (int r = c + 1; r < m; ++r) {
      const double f = e[r][c] / e[c][c];
      for (int j = c; j <= m; ++j) e[r][j] -= f * e[c][j];
    }
  }
  for (int r = m - 1; r >= 0; --r) {
    double s = e[r][m];
    for (int j = r + 1; j < m; ++j) s -= e[r][j] * x[free[j]];
    x[free[r]] = s / e[r][r];
  }
  return true;
}

std::vector<double> BruteForceMinimum(const Problem& p) {
  std::vector<double> best, x;
  double bestValue = kInf;
  std::vector<int> state(p.n, -1);
  for (;;) {
    bool feasible = SolveWith(p, state, x);
    for (int k = 0; k < p.n && feasible; ++k)
      feasible = x[k] >= p.lo[k] - 1e-12 && x[k] <= p.hi[k] + 1e-12;
    if (feasible && Value(p, x) < bestValue) {
      bestValue = Value(p, x);
      best = x;
    }
    int k = 0;
    while (k < p.n && state[k] == 1) state[k++] = -1;
    if (k == p.n) break;
    ++state[k];
  }
  return best;
}

std::vector<double> Unconstrained(const Problem& p) {
  std::vector<double> x;
  SolveWith(p, std::vector<int>(p.n, 0), x);
  return x;
}

// A random positive definite matrix (B'B + a small ridge, strongly coupled),
// a right-hand side, and a box about 0 that cuts some coefficients off.
Problem RandomProblem(unsigned seed, int n) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> z(0.0, 1.0);
  std::uniform_real_distribution<double> u(0.05, 2.0);
  Problem p{n, std::vector<double>(n * n, 0.0), std::vector<double>(n), {}, {}};
  std::vector<double> bm(n * n);
  for (double& v : bm) v = z(gen);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) p.a[i + j * n] += bm[k + i * n] * bm[k + j * n];
      if (i == j) p.a[i + j * n] += 0.1;
    }
  for (double& v : p.b) v = 3 * z(gen);
  for (int i = 0; i < n; ++i) {
    p.lo.push_back(i % 3 == 2 ? -kInf : -u(gen));
    p.hi.push_back(i % 4 == 3 ? kInf : u(gen));
  }
  return p;
}

TEST(BoundedRegression, MinimumOverTheBoxMatchesTheBestActiveSet) {
  struct Case {
    const char* name;
    Problem p;
  };
  std::vector<Case> cases = {
      // Unconstrained (1, 1); x1 held at 0.5 leaves x2 = (3 - 0.5) / 2.
      {"coupled pair, one upper bound", {2, {2, 1, 1, 2}, {3, 3}, {-kInf, -kInf}, {0.5, kInf}}},
      // Unconstrained (10, -10): both bounds bind, and which one is released
      // depends on the coupling.
      {"strongly coupled pair", {2, {1, 0.9, 0.9, 1}, {1, -1}, {-kInf, -1}, {2, kInf}}},
      {"diagonal: each clamped alone", {3, {2, 0, 0, 0, 1, 0, 0, 0, 4}, {8, -5, 1}, {-1, -1, -1},
                                        {1, 1, 1}}},
      // A bound at 0 (a theta already at its bound) that the step may not
      // cross, the step away from it still allowed.
      {"theta at its bound", {2, {1, 0.5, 0.5, 1}, {-2, 2}, {0, -kInf}, {kInf, kInf}}},
  };
  for (unsigned seed = 1; seed <= 12; ++seed)
    cases.push_back({"random 5 x 5", RandomProblem(seed, 5)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Problem& p = c.p;
    std::vector<double> x = Unconstrained(p);
    ASSERT_TRUE(boxquadraticminimum(p.n, p.a.data(), p.b.data(), p.lo.data(), p.hi.data(),
                                    x.data()));
    const std::vector<double> want = BruteForceMinimum(p);
    ASSERT_EQ(want.size(), static_cast<std::size_t>(p.n));
    for (int k = 0; k < p.n; ++k) {
      EXPECT_GE(x[k], p.lo[k]) << k;
      EXPECT_LE(x[k], p.hi[k]) << k;
      EXPECT_NEAR(x[k], want[k], 1e-9 * (1 + std::fabs(want[k]))) << k;
    }
  }
}

TEST(BoundedRegression, AStepWithinTheBoxIsKeptExactly) {
  const Problem p{2, {2, 1, 1, 2}, {3, 3}, {-2, -2}, {2, 2}};
  std::vector<double> x = Unconstrained(p);
  const std::vector<double> before = x;
  ASSERT_TRUE(
      boxquadraticminimum(p.n, p.a.data(), p.b.data(), p.lo.data(), p.hi.data(), x.data()));
  EXPECT_EQ(x, before);
}

}  // namespace
