// The split of the regression's columns into those the data inform and
// those held, on normal matrices X'X of designs whose columns are known: a
// column 0 throughout, a covariate constant at another value (a multiple of
// the intercept's column), two covariates alike, a combination of two
// columns, each with the coefficients it was made with; covariates that
// differ however little, or whose values are tiny, are informed; a column
// whose theta its bounds hold takes no part.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/sampling/UninformedColumns.h"

namespace {

// The normal matrix of the design whose columns are given (each as many
// values as the design has rows), column by column.
std::vector<double> Normal(const std::vector<std::vector<double>>& columns) {
  const std::size_t n = columns.size();
  std::vector<double> a(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t r = 0; r < columns[i].size(); ++r) a[i + j * n] += columns[i][r] * columns[j][r];
  return a;
}

// A covariate that varies over twelve rows, and others made from it.
std::vector<double> Varying() {
  std::vector<double> w;
  for (int r = 0; r < 12; ++r) w.push_back(std::log((50.0 + 4.5 * r) / 70.0));
  return w;
}
std::vector<double> Constant(double v) { return std::vector<double>(12, v); }
std::vector<double> Affine(double a, double b, const std::vector<double>& x) {
  std::vector<double> y;
  for (double v : x) y.push_back(a + b * v);
  return y;
}

struct Case {
  const char* what;
  std::vector<std::vector<double>> columns;
  std::vector<int> free;  // empty: every column free
  std::vector<int> informed;
  // Held columns (from 1) with the columns (from 1) whose combination each is.
  std::vector<std::pair<int, std::vector<int>>> held;
  // The coefficients of those combinations, as the design was made.
  std::vector<std::vector<double>> coefficients;
};

TEST(UninformedColumns, SplitsTheColumnsTheDataDoNotInform) {
  const std::vector<double> w = Varying(), one = Constant(1.0);
  std::vector<double> nearCopy = w;
  for (std::size_t r = 0; r < nearCopy.size(); ++r) nearCopy[r] += 1e-3 * ((r % 3) - 1.0);
  const Case cases[] = {
      {"intercept and a covariate", {one, w}, {}, {0, 1}, {}},
      {"a covariate 0 throughout", {one, Constant(0.0)}, {}, {0}, {{2, {}}}},
      {"a covariate constant at another value", {one, Constant(std::log(80.0 / 70.0))}, {},
       {0}, {{2, {1}}}, {{std::log(80.0 / 70.0)}}},
      {"two covariates alike", {one, w, w}, {}, {0, 1}, {{3, {2}}}, {{1.0}}},
      {"a column combining two others", {one, w, Affine(2.0, 3.0, w)}, {}, {0, 1}, {{3, {1, 2}}},
       {{2.0, 3.0}}},
      {"the intercept after its copy", {Constant(0.5), one, w}, {}, {0, 2}, {{2, {1}}}, {{2.0}}},
      {"a column the negative of another", {one, w, Affine(0.0, -0.5, w)}, {}, {0, 1},
       {{3, {2}}}, {{-0.5}}},
      {"covariates that differ a little", {one, w, nearCopy}, {}, {0, 1, 2}, {}},
      {"a covariate of tiny values", {one, Affine(0.0, 1e-9, w)}, {}, {0, 1}, {}},
      {"a held column 0 throughout", {one, Constant(0.0), w}, {1, 0, 1}, {0, 2}, {}},
      {"a held intercept: its copy is informed", {one, Constant(2.0), w}, {0, 1, 1}, {1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.columns.size());
    const std::vector<double> a = Normal(c.columns);
    const std::vector<int> free = c.free.empty() ? std::vector<int>(n, 1) : c.free;
    std::vector<int> informed;
    std::vector<UninformedColumn> held;
    splitregressioncolumns(n, a.data(), free, informed, held);
    EXPECT_EQ(informed, c.informed);
    ASSERT_EQ(held.size(), c.held.size());
    for (std::size_t k = 0; k < held.size(); ++k) {
      EXPECT_EQ(held[k].column, c.held[k].first);
      EXPECT_EQ(held[k].alongside, c.held[k].second);
      const std::vector<double> want =
          k < c.coefficients.size() ? c.coefficients[k] : std::vector<double>();
      ASSERT_EQ(held[k].coefficients.size(), want.size());
      for (std::size_t j = 0; j < want.size(); ++j)
        EXPECT_NEAR(held[k].coefficients[j], want[j], 1e-9 * (1 + std::fabs(want[j])));
    }
  }
}

}  // namespace
