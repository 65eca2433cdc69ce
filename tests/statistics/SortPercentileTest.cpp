// Index sort, percentile, correlation, the gradient counter and the shuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "engine/GlobalVariables.h"
#include "engine/SortPercentile.h"

namespace {

// Sorts through the index and checks it against std::sort: the index is a
// permutation of 1..n and the values it lists are the sorted values.
void ExpectSortedLikeStd(const std::vector<double>& data, const char* what) {
  int n = (int)data.size();
  std::vector<double> copy = data;
  std::vector<int> index(data.size(), -1);
  qsortr8(&n, copy.data(), index.data());
  ASSERT_EQ(copy, data) << what << ": data moved";
  std::vector<double> want = data;
  std::sort(want.begin(), want.end());
  std::vector<char> seen(data.size() + 1, 0);
  for (int k = 0; k < n; ++k) {
    ASSERT_GE(index[k], 1) << what;
    ASSERT_LE(index[k], n) << what;
    ASSERT_FALSE(seen[index[k]]) << what << ": index repeats " << index[k];
    seen[index[k]] = 1;
    ASSERT_EQ(data[index[k] - 1], want[k]) << what << " at " << k;
  }
}

TEST(SortIndex, MillionValuesLikeStdSort) {
  const int n = 1000000;
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  std::vector<double> random(n), sorted(n), reversed(n), equal(n, 2.5), fewValues(n);
  for (int k = 0; k < n; ++k) {
    random[k] = u(gen);
    fewValues[k] = (double)(gen() % 7);
  }
  sorted = random;
  std::sort(sorted.begin(), sorted.end());
  reversed.assign(sorted.rbegin(), sorted.rend());
  ExpectSortedLikeStd(random, "random");
  ExpectSortedLikeStd(sorted, "sorted");
  ExpectSortedLikeStd(reversed, "reversed");
  ExpectSortedLikeStd(equal, "all equal");
  ExpectSortedLikeStd(fewValues, "seven distinct values");
}

TEST(SortIndex, SmallArrays) {
  int n = 0;
  qsortr8(&n, nullptr, nullptr);  // nothing to touch
  double one[1] = {4};
  int idx1[1] = {0};
  n = 1;
  qsortr8(&n, one, idx1);
  EXPECT_EQ(idx1[0], 1);
  double three[3] = {3, 1, 2};
  int idx3[3];
  n = 3;
  qsortr8(&n, three, idx3);
  EXPECT_EQ(std::vector<int>(idx3, idx3 + 3), (std::vector<int>{2, 3, 1}));
  // Sizes around the switch from insertion to quicksort.
  std::mt19937 gen(7);
  for (int size = 2; size <= 40; ++size) {
    std::vector<double> v(size);
    for (double& x : v) x = (double)(gen() % 10);
    ExpectSortedLikeStd(v, "small");
  }
}

TEST(Percentile, MidRankDefinition) {
  struct Case {
    std::vector<double> sample;
    double x, p;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {{}, 3.0, 0.5},
      {{1, 2, 3, 4}, 0.0, 0.5 / 5},         // below every value
      {{1, 2, 3, 4}, 9.0, 4.5 / 5},         // above every value
      {{2, 2, 2}, 2.0, 0.5 / 4},            // equal to every value
      {{4, 1, 3, 2}, 2.5, 2.5 / 5},         // unsorted sample
      {{1, 2, 2, 3}, 2.0, 1.5 / 5},         // ties count above
      {{1, nan, 3}, 2.0, 1.5 / 3},          // NaN in neither count
      {{1, 2, 3}, nan, 0.5 / 1},
  };
  for (const Case& c : cases) {
    int n = (int)c.sample.size();
    double x = c.x, p = -1;
    std::vector<double> s = c.sample;
    percentile(&n, &x, s.data(), &p);
    EXPECT_DOUBLE_EQ(p, c.p) << "x = " << c.x << ", n = " << n;
  }
}

TEST(Correlation, KnownValues) {
  std::vector<double> x{1, 2, 4, 7, 11}, neg, y{2, 1, 4, 3, 5};
  for (double v : x) neg.push_back(-3 * v + 1);
  int n = 5;
  double r = 0;
  corrcoef(&n, x.data(), x.data(), &r);
  EXPECT_DOUBLE_EQ(r, 1.0);
  corrcoef(&n, x.data(), neg.data(), &r);
  EXPECT_DOUBLE_EQ(r, -1.0);
  // By hand: mean x 5, mean y 3; sxy = 21, sxx = 66, syy = 10.
  corrcoef(&n, x.data(), y.data(), &r);
  EXPECT_NEAR(r, 21 / std::sqrt(66.0 * 10.0), 1e-15);
  n = 0;
  corrcoef(&n, x.data(), y.data(), &r);
  EXPECT_TRUE(std::isnan(r));
}

TEST(GradientCounterAndShuffle, Basics) {
  global_variables.icountgrad = 5;
  incrementgrad();
  incrementgrad();
  EXPECT_EQ(global_variables.icountgrad, 7);
  global_variables.icountgrad = 0;
  double one[1] = {3};
  int n = 1;
  knuth_shuf(one, &n);
  EXPECT_EQ(one[0], 3);
  std::vector<double> v(50);
  std::iota(v.begin(), v.end(), 1.0);
  n = 50;
  knuth_shuf(v.data(), &n);
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> want(50);
  std::iota(want.begin(), want.end(), 1.0);
  EXPECT_EQ(sorted, want);   // a permutation
  EXPECT_NE(v, want);        // that moved something
}

}  // namespace
