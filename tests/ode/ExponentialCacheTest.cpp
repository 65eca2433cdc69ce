// The level-6 exponential cache: found again only by an equal order, step
// and Jacobian (every entry, a NaN never), the stored copy returned, entries
// kept across many keys, stored after a miss without a second search, larger
// orders kept as the most recent entry, and cleared on request. (That a
// lookup allocates nothing is counted by the eta benchmark, over whole
// subject evaluations.)
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "eval/ExponentialCache.h"

namespace {

// Stores exp(dt*J) as the ODE driver does: a lookup, and the store after its
// miss. Returns the stored copy (or the one already held).
const double* Put(ExponentialCache& cache, int m, double dt, const double* jac,
                  const double* expm) {
  const double* held = cache.Find(m, dt, jac);
  return held != nullptr ? held : cache.StoreMissed(expm);
}

std::vector<double> Matrix(int m, double seed) {
  std::vector<double> a(static_cast<size_t>(m * m));
  for (int i = 0; i < m * m; ++i) a[i] = seed + 0.125 * i;
  return a;
}

TEST(ExponentialCache, FindsOnlyAnEqualOrderStepAndJacobian) {
  ExponentialCache cache;
  const std::vector<double> jac = Matrix(3, 1.0), expm = Matrix(3, 7.0);
  EXPECT_EQ(cache.Find(3, 0.5, jac.data()), nullptr);  // empty
  const double* stored = Put(cache, 3, 0.5, jac.data(), expm.data());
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
  Put(cache, 3, 0.5, nan.data(), expm.data());
  EXPECT_EQ(cache.Find(3, 0.5, nan.data()), nullptr);
  // Zeros of either sign compare equal, as the entries do.
  std::vector<double> zero = jac, negZero = jac;
  zero[2] = 0.0;
  negZero[2] = -0.0;
  Put(cache, 3, 1.0, zero.data(), expm.data());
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
  for (int k = 0; k < keys; ++k) Put(cache, m, 0.5 + k, jacs[k].data(), exps[k].data());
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

TEST(ExponentialCache, StoreAfterAMissKeepsTheKeyOfThatFind) {
  ExponentialCache cache;
  const std::vector<double> jac = Matrix(3, 1.0), e1 = Matrix(3, 7.0), e2 = Matrix(3, 8.0);
  EXPECT_EQ(cache.StoreMissed(e1.data()), nullptr);  // no Find yet
  // The same Jacobian over several steps (a subject evaluation), then another
  // Jacobian, then the first again: each key finds its own exponential.
  const std::vector<double> other = Matrix(3, -2.0);
  for (const std::vector<double>* j : {&jac, &other}) {
    for (double dt : {0.25, 0.5, 1.0}) {
      ASSERT_EQ(cache.Find(3, dt, j->data()), nullptr);
      const double* stored = cache.StoreMissed((j == &jac ? e1 : e2).data());
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(cache.StoreMissed(e2.data()), nullptr);  // one store per miss
    }
  }
  for (double dt : {0.25, 0.5, 1.0}) {
    const double* a = cache.Find(3, dt, jac.data());
    const double* b = cache.Find(3, dt, other.data());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::vector<double>(a, a + 9), e1) << dt;
    EXPECT_EQ(std::vector<double>(b, b + 9), e2) << dt;
  }
  // A hit leaves nothing to store; a Jacobian changed in place after being
  // found is a new key.
  std::vector<double> changed = jac;
  ASSERT_NE(cache.Find(3, 0.5, changed.data()), nullptr);
  EXPECT_EQ(cache.StoreMissed(e2.data()), nullptr);
  changed[4] = 3.0;
  EXPECT_EQ(cache.Find(3, 0.5, changed.data()), nullptr);
  // The first growth of the table (a larger order) after a miss.
  ExponentialCache fresh;
  const std::vector<double> big = Matrix(6, 1.0), bigExp = Matrix(6, 2.0);
  ASSERT_EQ(fresh.Find(6, 1.0, big.data()), nullptr);
  ASSERT_NE(fresh.StoreMissed(bigExp.data()), nullptr);
  const double* found = fresh.Find(6, 1.0, big.data());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::vector<double>(found, found + 36), bigExp);
  fresh.Clear();
  EXPECT_EQ(fresh.StoreMissed(bigExp.data()), nullptr);
}

TEST(ExponentialCache, OrdersAboveTheTableKeepTheMostRecentEntry) {
  ExponentialCache cache;
  const int big = kExponentialCacheMaxOrder + 2;
  const std::vector<double> a = Matrix(big, 1.0), b = Matrix(big, 2.0), e = Matrix(big, 9.0);
  Put(cache, big, 1.0, a.data(), e.data());
  EXPECT_NE(cache.Find(big, 1.0, a.data()), nullptr);
  Put(cache, big, 1.0, b.data(), e.data());
  Put(cache, big, 2.0, b.data(), e.data());
  EXPECT_NE(cache.Find(big, 2.0, b.data()), nullptr);
  // A smaller system afterwards fits in the same storage.
  const std::vector<double> s = Matrix(3, 4.0), se = Matrix(3, 5.0);
  const double* stored = Put(cache, 3, 1.0, s.data(), se.data());
  EXPECT_EQ(std::vector<double>(stored, stored + 9), se);
  EXPECT_EQ(cache.Find(3, 1.0, s.data()), stored);
}

}  // namespace
