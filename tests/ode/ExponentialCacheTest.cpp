// The level-6 exponential cache: found again only by an equal order, step
// and Jacobian (every entry, a NaN never), the stored copy returned, entries
// kept across many keys, larger orders kept as the most
// recent entry, and cleared on request. (That a lookup allocates nothing is
// counted by the eta benchmark, over whole subject evaluations.)
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "eval/ExponentialCache.h"

namespace {

std::vector<double> Matrix(int m, double seed) {
  std::vector<double> a(static_cast<size_t>(m * m));
  for (int i = 0; i < m * m; ++i) a[i] = seed + 0.125 * i;
  return a;
}

TEST(ExponentialCache, FindsOnlyAnEqualOrderStepAndJacobian) {
  ExponentialCache cache;
  const std::vector<double> jac = Matrix(3, 1.0), expm = Matrix(3, 7.0);
  EXPECT_EQ(cache.Find(3, 0.5, jac.data()), nullptr);  // empty
  const double* stored = cache.Store(3, 0.5, jac.data(), expm.data());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(std::vector<double>(stored, stored + 9), expm);
  EXPECT_EQ(cache.Find(3, 0.5, jac.data()), stored);

  struct Case {
    const char* what;
    int m;
    double dt;
    int entry;  // entry of the Jacobian changed, -1 none
    double value;
  };
  const Case misses[] = {
      {"another step", 3, 0.25, -1, 0},
      {"a step one ulp away", 3, std::nextafter(0.5, 1.0), -1, 0},
      {"the first entry changed", 3, 0.5, 0, 1.5},
      {"the last entry changed", 3, 0.5, 8, -2.0},
      {"a NaN entry", 3, 0.5, 4, NAN},
      {"a NaN step", 3, NAN, -1, 0},
  };
  for (const Case& c : misses) {
    std::vector<double> other = jac;
    if (c.entry >= 0) other[c.entry] = c.value;
    EXPECT_EQ(cache.Find(c.m, c.dt, other.data()), nullptr) << c.what;
  }
  // The order is part of the key: the leading 2 x 2 entries are not a match.
  EXPECT_EQ(cache.Find(2, 0.5, jac.data()), nullptr);

  // A NaN Jacobian is stored but never found again.
  std::vector<double> nan = jac;
  nan[3] = NAN;
  cache.Store(3, 0.5, nan.data(), expm.data());
  EXPECT_EQ(cache.Find(3, 0.5, nan.data()), nullptr);
  // Zeros of either sign compare equal, as the entries do.
  std::vector<double> zero = jac, negZero = jac;
  zero[2] = 0.0;
  negZero[2] = -0.0;
  cache.Store(3, 1.0, zero.data(), expm.data());
  EXPECT_NE(cache.Find(3, 1.0, negZero.data()), nullptr);

  cache.Clear();
  EXPECT_EQ(cache.Find(3, 0.5, jac.data()), nullptr);
  EXPECT_EQ(cache.Find(3, 1.0, zero.data()), nullptr);
}

TEST(ExponentialCache, KeepsTheIntervalsOfManySubjects) {
  ExponentialCache cache;
  const int m = 5, keys = 200;
  std::vector<std::vector<double>> jacs, exps;
  for (int k = 0; k < keys; ++k) {
    jacs.push_back(Matrix(m, -0.01 * k));
    exps.push_back(Matrix(m, 3.0 + k));
  }
  for (int k = 0; k < keys; ++k) cache.Store(m, 0.5 + k, jacs[k].data(), exps[k].data());
  int found = 0;
  for (int k = 0; k < keys; ++k) {
    const double* e = cache.Find(m, 0.5 + k, jacs[k].data());
    if (e == nullptr) continue;
    ++found;
    EXPECT_EQ(std::vector<double>(e, e + m * m), exps[k]) << "key " << k;
  }
  // A two-way table of a thousand sets keeps nearly all of 200 keys.
  EXPECT_GE(found, keys * 9 / 10);
}

TEST(ExponentialCache, OrdersAboveTheTableKeepTheMostRecentEntry) {
  ExponentialCache cache;
  const int big = kExponentialCacheMaxOrder + 2;
  const std::vector<double> a = Matrix(big, 1.0), b = Matrix(big, 2.0), e = Matrix(big, 9.0);
  cache.Store(big, 1.0, a.data(), e.data());
  EXPECT_NE(cache.Find(big, 1.0, a.data()), nullptr);
  cache.Store(big, 1.0, b.data(), e.data());
  cache.Store(big, 2.0, b.data(), e.data());
  EXPECT_NE(cache.Find(big, 2.0, b.data()), nullptr);
  // A smaller system afterwards fits in the same storage.
  const std::vector<double> s = Matrix(3, 4.0), se = Matrix(3, 5.0);
  const double* stored = cache.Store(3, 1.0, s.data(), se.data());
  EXPECT_EQ(std::vector<double>(stored, stored + 9), se);
  EXPECT_EQ(cache.Find(3, 1.0, s.data()), stored);
}

}  // namespace
