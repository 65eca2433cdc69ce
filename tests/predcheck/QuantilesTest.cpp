// The predictive check's quantile rule and median: the rule's own examples,
// and R's quantile(type = 6, na.rm = TRUE) of random samples (fixtures/
// reference.R -> quantiles.txt), with missing values given as the missing
// marker and as not-a-number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modes/PredCheckStats.h"
#include "tests/predcheck/PredCheckTestSupport.h"

namespace {

using V = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

V Quantiles(const V& x, const V& p) {
  V out{-1};  // the quantiles are appended
  GetQuantiles(x, p, out);
  EXPECT_EQ(out.front(), -1);
  return V(out.begin() + 1, out.end());
}

TEST(Quantiles, RuleExamples) {
  EXPECT_EQ(Quantiles({4, 1, 3, 2}, {50, 5, 95}), (V{2.5, 1, 4}));
  EXPECT_EQ(Quantiles({7}, {0, 5, 50, 100}), (V{7, 7, 7, 7}));
  // Infinities and not-a-number values are left out, and so is the
  // missing marker (MISSING_VALUE is finite).
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Quantiles({inf, 1, kNaN, 3, -inf, MISSING_VALUE}, {50}), V{2});
  for (const V& none : {V{}, V{kNaN, kNaN}, V{MISSING_VALUE}}) {
    const V q = Quantiles(none, {5, 50});
    ASSERT_EQ(q.size(), 2u);
    EXPECT_TRUE(std::isnan(q[0]) && std::isnan(q[1]));
  }
  EXPECT_TRUE(Quantiles({1, 2}, {}).empty());
  EXPECT_TRUE(std::isnan(Quantiles({1, 2}, {kNaN})[0]));
}

TEST(Quantiles, MedianOfTheChecks) {
  EXPECT_EQ(PredCheckMedian({}), 0);
  EXPECT_EQ(PredCheckMedian({3, 1, 2}), 2);
  EXPECT_EQ(PredCheckMedian({4, 1, 3, 2}), 2.5);
}

TEST(Quantiles, Type6OfRandomSamplesAsR) {
  std::ifstream in = predcheck_test::OpenFixture("quantiles.txt");
  std::string line, name;
  V x, p;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.rfind("case ", 0) == 0) name = line.substr(5);
    if (line.rfind("x ", 0) == 0) x = predcheck_test::FixtureNumbers(line);
    if (line.rfind("p ", 0) == 0) p = predcheck_test::FixtureNumbers(line);
    if (line.rfind("q ", 0) != 0) continue;
    const V want = predcheck_test::FixtureNumbers(line);
    double lo = 0, hi = 0;
    for (double v : want) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    for (double missing : {MISSING_VALUE, kNaN}) {
      V given = x;
      for (double& v : given)
        if (v == MISSING_VALUE) v = missing;
      const V got = Quantiles(given, p);
      ASSERT_EQ(got.size(), want.size()) << name;
      for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-14 * (hi - lo) + 1e-300)
            << name << " at " << p[i] << "%";
    }
    ++cases;
  }
  EXPECT_EQ(cases, 7);
}

}  // namespace
