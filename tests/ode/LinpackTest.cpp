// Full and banded LU factorisation with partial pivoting: hand-worked
// factors, pivot choices, singular pivots and solves checked against
// matrices whose solution is known.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ode/Linpack.h"

namespace {

// Column-major n x n matrix, 1-based accessors.
struct Dense {
  int n;
  std::vector<double> a;
  explicit Dense(int n_) : n(n_), a(static_cast<size_t>(n_) * n_, 0.0) {}
  double& operator()(int i, int j) { return a[(i - 1) + (j - 1) * n]; }
};

// The band array of a dense matrix with ml sub- and mu super-diagonals; the
// fill-in rows 1..ml are set to `fill`.
std::vector<double> ToBand(Dense& A, int ml, int mu, double fill) {
  const int lda = 2 * ml + mu + 1, m = ml + mu + 1;
  std::vector<double> abd(static_cast<size_t>(lda) * A.n, fill);
  for (int j = 1; j <= A.n; ++j) {
    for (int i = std::max(1, j - mu); i <= std::min(A.n, j + ml); ++i)
      abd[(i - j + m - 1) + (j - 1) * lda] = A(i, j);
    for (int r = ml + 1; r <= lda; ++r) {
      const int i = r + j - m;
      if (i < 1 || i > A.n || i < j - mu || i > j + ml) abd[(r - 1) + (j - 1) * lda] = 0.0;
    }
  }
  return abd;
}

// A deterministic band matrix that needs row interchanges (small diagonal).
Dense BandMatrix(int n, int ml, int mu) {
  Dense A(n);
  for (int j = 1; j <= n; ++j)
    for (int i = std::max(1, j - mu); i <= std::min(n, j + ml); ++i)
      A(i, j) = (i == j) ? 0.1 * ((i % 3) + 1) : std::sin(1.0 + 3 * i + 7 * j) * 2.0;
  return A;
}

std::vector<double> Multiply(Dense& A, const std::vector<double>& x, bool transpose) {
  std::vector<double> b(A.n, 0.0);
  for (int i = 1; i <= A.n; ++i)
    for (int j = 1; j <= A.n; ++j) b[i - 1] += (transpose ? A(j, i) : A(i, j)) * x[j - 1];
  return b;
}

TEST(Dgefa, HandWorkedTwoByTwoFactorsAndSolves) {
  Dense A(2);
  A(1, 1) = 2; A(1, 2) = 1; A(2, 1) = 4; A(2, 2) = 3;
  int lda = 2, n = 2, info = -1, ipvt[2];
  dgefa(A.a.data(), &lda, &n, ipvt, &info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(ipvt[0], 2);
  EXPECT_EQ(ipvt[1], 2);
  // U = [4 3; 0 -0.5], the multiplier stored as -0.5 (sign reversed).
  EXPECT_EQ(A(1, 1), 4.0);
  EXPECT_EQ(A(1, 2), 3.0);
  EXPECT_EQ(A(2, 2), -0.5);
  EXPECT_EQ(A(2, 1), -0.5);
  double b[2] = {3, 7};
  int job = 0;
  dgesl(A.a.data(), &lda, &n, ipvt, b, &job);
  EXPECT_EQ(b[0], 1.0);
  EXPECT_EQ(b[1], 1.0);
  double bt[2] = {6, 4};  // transpose(A) * (1, 1)
  job = 1;
  dgesl(A.a.data(), &lda, &n, ipvt, bt, &job);
  EXPECT_EQ(bt[0], 1.0);
  EXPECT_EQ(bt[1], 1.0);
}

TEST(Dgefa, PivotChoicesAndSingularReports) {
  int lda = 1, n = 1, info = -1, ipvt[3];
  double one[1] = {0.0};
  dgefa(one, &lda, &n, ipvt, &info);
  EXPECT_EQ(info, 1);
  EXPECT_EQ(ipvt[0], 1);
  one[0] = -3.0;
  dgefa(one, &lda, &n, ipvt, &info);
  EXPECT_EQ(info, 0);

  // Equal magnitudes: the upper row wins, so no interchange at step 1.
  Dense T(2);
  T(1, 1) = -2; T(2, 1) = 2; T(1, 2) = 1; T(2, 2) = 5;
  lda = n = 2;
  dgefa(T.a.data(), &lda, &n, ipvt, &info);
  EXPECT_EQ(ipvt[0], 1);
  EXPECT_EQ(T(2, 1), 1.0);  // -(2 / -2)

  // Zero first column: reported as 1, the rest still factorised.
  Dense Z(3);
  Z(1, 2) = 1; Z(2, 2) = 4; Z(3, 2) = 2; Z(1, 3) = 5; Z(2, 3) = 1; Z(3, 3) = 7;
  lda = n = 3;
  dgefa(Z.a.data(), &lda, &n, ipvt, &info);
  EXPECT_EQ(info, 1);
  EXPECT_EQ(ipvt[1], 2);      // step 2 pivots on the 4
  EXPECT_EQ(Z(3, 2), -0.5);   // and eliminates below it
  EXPECT_EQ(ipvt[2], 3);

  // A NaN first candidate becomes the pivot; a later NaN never does.
  Dense N(2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  N(1, 1) = 1; N(2, 1) = nan; N(1, 2) = 1; N(2, 2) = 1;
  lda = n = 2;
  dgefa(N.a.data(), &lda, &n, ipvt, &info);
  EXPECT_EQ(ipvt[0], 1);
  N(1, 1) = nan; N(2, 1) = 5;
  dgefa(N.a.data(), &lda, &n, ipvt, &info);
  EXPECT_EQ(ipvt[0], 1);
  EXPECT_EQ(info, 0);
}

TEST(Dgbfa, BandAgreesWithFullAndSolvesKnownSystems) {
  struct Case { int n, ml, mu; };
  const Case cases[] = {{1, 0, 0}, {5, 0, 2}, {6, 1, 1}, {7, 2, 1}, {8, 1, 3}, {4, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " ml " << c.ml << " mu " << c.mu);
    Dense A = BandMatrix(c.n, c.ml, c.mu);
    std::vector<double> x(c.n);
    for (int i = 0; i < c.n; ++i) x[i] = 1.0 + 0.5 * i;
    for (int job : {0, 1}) {
      const std::vector<double> b = Multiply(A, x, job != 0);
      Dense F = A;
      int n = c.n, lda = c.n, info = -1, ml = c.ml, mu = c.mu;
      std::vector<int> ipf(n), ipb(n);
      dgefa(F.a.data(), &lda, &n, ipf.data(), &info);
      ASSERT_EQ(info, 0);
      std::vector<double> xf = b;
      dgesl(F.a.data(), &lda, &n, ipf.data(), xf.data(), &job);
      // Garbage in the fill-in rows must not matter.
      for (double fill : {0.0, 1e300}) {
        std::vector<double> abd = ToBand(A, c.ml, c.mu, fill);
        int ldb = 2 * c.ml + c.mu + 1;
        dgbfa(abd.data(), &ldb, &n, &ml, &mu, ipb.data(), &info);
        ASSERT_EQ(info, 0);
        EXPECT_EQ(ipb, ipf);
        std::vector<double> xb = b;
        dgbsl(abd.data(), &ldb, &n, &ml, &mu, ipb.data(), xb.data(), &job);
        for (int i = 0; i < n; ++i) {
          EXPECT_NEAR(xb[i], x[i], 1e-12 * std::fabs(x[i]));
          EXPECT_NEAR(xf[i], x[i], 1e-12 * std::fabs(x[i]));
        }
      }
      if (c.ml == 0) {
        for (int k = 0; k < n; ++k) EXPECT_EQ(ipb[k], k + 1);  // no interchanges
      }
    }
  }
}

TEST(Dgbfa, ZeroPivotsAreReported) {
  // Tridiagonal with a zero second column below the band's first row: the
  // report names the last zero step.
  Dense A(3);
  A(1, 1) = 1; A(1, 2) = 0; A(2, 2) = 0; A(3, 2) = 0; A(2, 3) = 2; A(3, 3) = 3;
  std::vector<double> abd = ToBand(A, 1, 1, 0.0);
  int lda = 4, n = 3, ml = 1, mu = 1, info = -1, ipvt[3];
  dgbfa(abd.data(), &lda, &n, &ml, &mu, ipvt, &info);
  EXPECT_EQ(info, 2);
  Dense S(3);  // singular in the last pivot only
  S(1, 1) = 1; S(2, 1) = 1; S(1, 2) = 1; S(2, 2) = 1; S(3, 3) = 0;
  abd = ToBand(S, 1, 1, 0.0);
  dgbfa(abd.data(), &lda, &n, &ml, &mu, ipvt, &info);
  EXPECT_EQ(info, 3);
  EXPECT_EQ(ipvt[2], 3);
}

}  // namespace
