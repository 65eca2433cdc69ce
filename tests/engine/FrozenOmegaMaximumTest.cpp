// The M step's omega with elements held (heldcovariancemaximum), against
// independent answers: the algebra of two variances beside a held
// covariance, the closed forms where the held elements only cut omega into
// blocks or tie copies of a block, and a brute-force search on a 3 x 3
// case, where Newton's method is not used.
#include <cmath>
#include <limits>
#include <vector>

#include "engine/FrozenOmega.h"
#include "tests/engine/HeldCovarianceCubic.h"
#include "gtest/gtest.h"

namespace {

using Matrix = std::vector<double>;  // column by column

// -log|V| - tr(V^-1 S) for n up to 3 by cofactors, -infinity when V is not
// positive definite (its leading minors not all positive).
double Objective(int n, const Matrix& v, const Matrix& s) {
  auto V = [&](int i, int j) { return v[(std::size_t)(i + j * n)]; };
  Matrix inv((std::size_t)n * n);
  double det = 0;
  if (n == 2) {
    det = V(0, 0) * V(1, 1) - V(0, 1) * V(1, 0);
    if (!(V(0, 0) > 0 && det > 0)) return -std::numeric_limits<double>::infinity();
    inv = {V(1, 1) / det, -V(1, 0) / det, -V(0, 1) / det, V(0, 0) / det};
  } else {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        inv[(std::size_t)(j + i * 3)] = V(i1, j1) * V(i2, j2) - V(i1, j2) * V(i2, j1);
      }
    det = V(0, 0) * inv[0] + V(0, 1) * inv[1] + V(0, 2) * inv[2];
    const double minor2 = V(0, 0) * V(1, 1) - V(0, 1) * V(1, 0);
    if (!(V(0, 0) > 0 && minor2 > 0 && det > 0)) return -std::numeric_limits<double>::infinity();
    for (double& x : inv) x /= det;
  }
  double trace = 0;
  for (std::size_t k = 0; k < s.size(); ++k) trace += inv[k] * s[k];
  return -std::log(det) - trace;
}

struct Held {
  int n;
  Matrix s;
  std::vector<int> group;
  Matrix held;
};

Matrix Maximum(const Held& h, const Matrix* start = nullptr, int* steps = nullptr) {
  Matrix omega((std::size_t)h.n * h.n, -1.0);
  const int k = heldcovariancemaximum(h.n, h.s.data(), h.group.data(), h.held.data(),
                                      start ? start->data() : nullptr, omega.data());
  if (steps) *steps = k;
  return omega;
}

// Two variances beside a covariance held at c: the variances solve the
// cubic, for covariances held above, below and at the moments' own, and at
// 0 (the moments' diagonal); the result is above the moments with c written
// over them, the old M step.
TEST(HeldCovarianceMaximum, TwoVariancesBesideAHeldCovariance) {
  const double s11 = 0.12, s22 = 0.07, s12 = -0.02;
  for (double c : {0.03, -0.05, 0.0, s12, 0.06}) {
    SCOPED_TRACE(c);
    const Held h{2, {s11, s12, s12, s22}, {0, -1, -1, 1}, {0, c, c, 0}};
    const Matrix v = Maximum(h);
    const auto want = HeldCovarianceVariances(s11, s22, s12, c);
    EXPECT_NEAR(v[0], want.first, 1e-13);
    EXPECT_NEAR(v[3], want.second, 1e-13);
    EXPECT_EQ(v[1], c);
    EXPECT_EQ(v[2], c);
    if (c == s12 || c == 0) {
      EXPECT_NEAR(v[0], s11, 1e-15);
      EXPECT_NEAR(v[3], s22, 1e-15);
    } else {
      EXPECT_GT(Objective(2, v, h.s), Objective(2, {s11, c, c, s22}, h.s) + 1e-6);
    }
  }
}

// Held elements that only cut omega into blocks leave the moments of each
// block (exactly, without a Newton step); copies of a block tied to one
// value take the mean of the copies' moments.
TEST(HeldCovarianceMaximum, BlocksAndTiedCopiesTakeTheirMoments) {
  const Matrix s = {0.5, 0.1, 0.05, 0.1, 0.4, -0.02, 0.05, -0.02, 0.3};
  {
    // (3, 1) and (3, 2) held at 0: the block of 1 and 2, and 3 alone.
    const Held h{3, s, {0, 1, -1, 1, 2, -1, -1, -1, 3}, Matrix(9, 0.0)};
    int steps = 0;
    const Matrix v = Maximum(h, nullptr, &steps);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(v, Matrix({0.5, 0.1, 0, 0.1, 0.4, 0, 0, 0, 0.3}));
  }
  // Two 1 x 1 copies tied (the variances of 1 and 2), their covariance
  // free, 3 held apart: the variances the mean of the two moments.
  const Held h{3, s, {0, 1, -1, 1, 0, -1, -1, -1, 2}, Matrix(9, 0.0)};
  const Matrix v = Maximum(h);
  EXPECT_NEAR(v[0], 0.45, 1e-15);
  EXPECT_NEAR(v[4], 0.45, 1e-15);
  EXPECT_NEAR(v[1], 0.1, 1e-15);
  EXPECT_NEAR(v[8], 0.3, 1e-15);
}

// A 3 x 3 omega with (2, 1) frozen at 0.2 and (3, 1) outside the structure
// (0), the rest free: a cyclic search along each free element (golden
// sections, shrinking) from the moments' diagonal reaches the same point,
// and no move of a free element raises the objective there.
TEST(HeldCovarianceMaximum, AgreesWithABruteForceSearch) {
  const Held h{3,
               {0.5, 0.05, 0.1, 0.05, 0.4, -0.08, 0.1, -0.08, 0.3},
               {0, -1, -1, -1, 1, 2, -1, 2, 3},
               {0, 0.2, 0, 0.2, 0, 0, 0, 0, 0}};
  const Matrix v = Maximum(h);
  const std::vector<std::vector<int>> free = {{0}, {4}, {5, 7}, {8}};
  Matrix x = {0.5, 0.2, 0, 0.2, 0.4, 0, 0, 0, 0.3};
  auto f = [&](const Matrix& m) { return Objective(3, m, h.s); };
  double width = 0.2;
  for (int sweep = 0; sweep < 400; ++sweep, width *= 0.97) {
    for (const auto& pos : free) {
      auto at = [&](double value) {
        Matrix y = x;
        for (int p : pos) y[(std::size_t)p] = value;
        return f(y);
      };
      double a = x[(std::size_t)pos[0]] - width, b = x[(std::size_t)pos[0]] + width;
      const double g = (std::sqrt(5.0) - 1) / 2;
      for (int k = 0; k < 80; ++k) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        (at(c) > at(d) ? b : a) = at(c) > at(d) ? d : c;
      }
      const double best = 0.5 * (a + b);
      if (at(best) >= f(x))
        for (int p : pos) x[(std::size_t)p] = best;
    }
  }
  for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(v[k], x[k], 1e-7) << k;
  for (const auto& pos : free)
    for (double step : {1e-4, -1e-4}) {
      Matrix y = v;
      for (int p : pos) y[(std::size_t)p] += step;
      EXPECT_LT(f(y), f(v)) << pos[0] << " " << step;
    }
}

// No start is positive definite (held covariances larger than the
// variances the moments give, and no start given): nothing is written. A
// positive definite start makes the maximum.
TEST(HeldCovarianceMaximum, NoPositiveDefiniteStart) {
  const Held h{2, {0.01, 0, 0, 0.01}, {0, -1, -1, 1}, {0, 0.5, 0.5, 0}};
  Matrix omega(4, 7.0);
  EXPECT_EQ(heldcovariancemaximum(2, h.s.data(), h.group.data(), h.held.data(), nullptr,
                                  omega.data()),
            -1);
  EXPECT_EQ(omega, Matrix(4, 7.0));
  const Matrix start = {1, 0.5, 0.5, 1};
  const Matrix v = Maximum(h, &start);
  const auto want = HeldCovarianceVariances(0.01, 0.01, 0, 0.5);
  EXPECT_NEAR(v[0], want.first, 1e-12);
  EXPECT_NEAR(v[3], want.second, 1e-12);
}

}  // namespace
