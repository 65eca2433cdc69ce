// Matrix inversion against R's solve() and determinant() (fixture computed
// once by fixtures/invert_fixture.R), and the refusals and pivoting cases
// whose results are known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/MatrixInvert.h"

namespace {

struct Case {
  std::string name;
  int n = 0;
  std::vector<double> a, inv;
  double det = 0;
};

std::vector<double> ReadValues(std::istream& in, const char* tag) {
  std::string line, word;
  std::getline(in, line);
  std::istringstream ls(line);
  ls >> word;
  EXPECT_EQ(word, tag);
  std::vector<double> v;
  double x;
  while (ls >> x) v.push_back(x);
  return v;
}

std::vector<Case> ReadCases() {
  std::ifstream in(std::string(TARVEX_SOURCE_DIR) +
                   "/tests/report/fixtures/invert_fixture.txt");
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string word;
    Case c;
    ls >> word >> c.name >> c.n;
    if (word != "case") continue;
    c.a = ReadValues(in, "a");
    c.inv = ReadValues(in, "inv");
    c.det = ReadValues(in, "det").at(0);
    cases.push_back(c);
  }
  return cases;
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::fmax(m, std::fabs(x));
  return m;
}

}  // namespace

TEST(MatrixInvert, MatchesRSolveAndDeterminant) {
  const std::vector<Case> cases = ReadCases();
  ASSERT_EQ(cases.size(), 10u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.a.size(), static_cast<size_t>(c.n * c.n));
    const std::vector<double> input = c.a;
    std::vector<double> inv(c.n * c.n, -7.0);
    double det = 0;
    int singular = -1;
    MatrixInvert(c.n, c.a.data(), inv.data(), det, singular);
    EXPECT_EQ(singular, 0);
    EXPECT_EQ(c.a, input);  // the input is left as it was
    EXPECT_NEAR(det, c.det, 1e-12 * std::fabs(c.det));
    const double scale = MaxAbs(c.inv);
    for (int k = 0; k < c.n * c.n; ++k)
      EXPECT_NEAR(inv[k], c.inv[k], 1e-11 * scale) << k;
  }
}

TEST(MatrixInvert, RowSwapAndDiagonalAreExact) {
  // [[0, 1], [1, 0]] is pivoted once: determinant -1, its own inverse.
  const double swap[4] = {0, 1, 1, 0};
  double inv[4], det = 0;
  int singular = -1;
  MatrixInvert(2, swap, inv, det, singular);
  EXPECT_EQ(singular, 0);
  EXPECT_EQ(det, -1.0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(inv[k], swap[k]) << k;

  // A diagonal matrix is never pivoted: product and reciprocals.
  const double diag[9] = {4, 0, 0, 0, -0.5, 0, 0, 0, 8};
  double dinv[9];
  MatrixInvert(3, diag, dinv, det, singular);
  EXPECT_EQ(det, -16.0);
  const double expected[9] = {0.25, 0, 0, 0, -2, 0, 0, 0, 0.125};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(dinv[k], expected[k]) << k;

  // 1 x 1.
  const double x = 2.5;
  double xinv = 0;
  MatrixInvert(1, &x, &xinv, det, singular);
  EXPECT_EQ(det, 2.5);
  EXPECT_EQ(xinv, 0.4);
}

TEST(MatrixInvert, RefusesOnlyAnEmptyOrderOrAZeroRow) {
  double inv[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5}, det = 42;
  int singular = 0;
  // Order 0: refused, nothing written.
  MatrixInvert(0, inv, inv, det, singular);
  EXPECT_EQ(singular, 1);
  EXPECT_EQ(det, 42);
  // A row of zeros (row 1 of a 3 x 3): refused, determinant 1, inverse
  // untouched.
  const double zeroRow[9] = {1, 0, 2, 3, 0, 1, 4, 0, 5};
  MatrixInvert(3, zeroRow, inv, det, singular);
  EXPECT_EQ(singular, 1);
  EXPECT_EQ(det, 1.0);
  for (double v : inv) EXPECT_EQ(v, 5);
  // Two equal rows are not refused: the zero pivot becomes 1e-20, so the
  // determinant is of that order and the inverse of order 1e20.
  const double equalRows[9] = {1, 1, 2, 2, 2, 1, 3, 3, 5};
  MatrixInvert(3, equalRows, inv, det, singular);
  EXPECT_EQ(singular, 0);
  EXPECT_GT(std::fabs(det), 1e-22);
  EXPECT_LT(std::fabs(det), 1e-18);
  double big = 0;
  for (double v : inv) big = std::fmax(big, std::fabs(v));
  EXPECT_GT(big, 1e18);
  EXPECT_TRUE(std::isfinite(big));
}
