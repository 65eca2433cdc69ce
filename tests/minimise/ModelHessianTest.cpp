// The model Hessian and secant update: the perturbed Cholesky factorisation
// on small matrices whose result is worked out by hand with Dennis and
// Schnabel's rule (shift by the Gerschgorin estimate when the factorisation
// has to raise a pivot), the triangular solves, and the BFGS update.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/EngineRoutines.h"
#include "engine/Lapack.h"

namespace {

using Matrix = std::vector<double>;  // n x n, column by column
const double kEps = 2.22e-16;
const double kS = std::sqrt(kEps);

// L L' from the lower triangle of a.
Matrix Product(const Matrix& a, int n) {
  Matrix r(n * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k <= std::min(i, j); ++k) r[i + j * n] += a[i + k * n] * a[j + k * n];
  return r;
}

struct Factored {
  Matrix hess, hdiag;
};

Factored Factor(Matrix h, std::vector<double> sx) {
  int n = (int)sx.size();
  Factored f{h, Matrix(n)};
  double epsm = kEps;
  modelhess(&n, f.hess.data(), &epsm, sx.data(), f.hdiag.data());
  return f;
}

void ExpectMatrixNear(const Matrix& got, const Matrix& want, double rel) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], rel * std::max(1.0, std::fabs(want[i]))) << "element " << i;
}

bool PositiveDefinite(Matrix lowerOfH, int n) {
  int info = 0;
  dpotrf_("L", &n, lowerOfH.data(), &n, &info, 1);
  return info == 0;
}

TEST(ModelHessian, ScaledIdentityNeedsNoShift) {
  int n = 2;
  std::vector<double> sx = {1, 0.5};
  Matrix h(4, 9.0);  // every element is overwritten
  inithessunfac(&n, sx.data(), h.data());
  EXPECT_EQ(h, (Matrix{1, 0, 0, 0.25}));
  const Factored f = Factor(h, sx);
  EXPECT_EQ(f.hess, (Matrix{1, 0, 0, 0.5}));
  EXPECT_EQ(f.hdiag, (Matrix{1, 0.25}));
}

// Matrices that are not positive definite, with the perturbed matrix
// L L' = D (Hs + mu I) D that the rule gives, worked out by hand.
TEST(ModelHessian, IndefiniteAndSingularMatricesBecomePositiveDefinite) {
  struct Case {
    const char* what;
    Matrix hs;  // scaled matrix D^-1 H D^-1
    std::vector<double> sx;
    double mu;  // the total diagonal shift of Hs
  } cases[] = {
      // Eigenvalues 3 and -1: the factorisation raises the second pivot;
      // Gerschgorin gives maxev 3, minev -1, shift (3 + 1) sqrteps + 1.
      {"indefinite", {1, 2, 2, 1}, {1, 1}, 1 + 4 * kS},
      {"indefinite, scaled", {1, 2, 2, 1}, {2, 0.5}, 1 + 4 * kS},
      // Eigenvalues 2 and 0: the raised pivot adds sqrteps (less than the
      // Gerschgorin value 2 sqrteps).
      {"singular", {1, 1, 1, 1}, {1, 1}, kS},
      {"singular, scaled", {1, 1, 1, 1}, {4, 0.25}, kS},
      // All zero: no diagonal to go by, no off-diagonal either: shift 1.
      {"zero", {0, 0, 0, 0}, {3, 0.5}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = 2;
    Matrix h(4), want(4);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        h[i + j * n] = c.sx[i] * c.hs[i + j * n] * c.sx[j];
        want[i + j * n] = c.sx[i] * (c.hs[i + j * n] + (i == j ? c.mu : 0)) * c.sx[j];
      }
    const Factored f = Factor(h, c.sx);
    ExpectMatrixNear(Product(f.hess, n), want, 1e-14);
    EXPECT_TRUE(PositiveDefinite(Product(f.hess, n), n));
    // hdiag holds the shifted diagonal, the strict upper triangle H's own
    // off-diagonal element.
    EXPECT_NEAR(f.hdiag[0], want[0], 1e-14 * want[0]);
    EXPECT_NEAR(f.hdiag[1], want[3], 1e-14 * want[3]);
    EXPECT_NEAR(f.hess[2], h[1], 1e-15 * std::fabs(h[1]));
  }
}

TEST(ModelHessian, NegativeDiagonalShiftsEveryDiagonalElementFirst) {
  // Largest diagonal 3, smallest -1: mu = (3 + 1) sqrteps + 1 is added to both
  // before the factorisation (which may then raise the small pivot by a few
  // units of rounding only).
  const Factored f = Factor({3, 0, 0, -1}, {1, 1});
  const double mu = 4 * kS + 1;
  EXPECT_NEAR(f.hdiag[0], 3 + mu, 1e-14);
  EXPECT_NEAR(f.hdiag[1], -1 + mu, 1e-14);
  EXPECT_NEAR(f.hess[0], std::sqrt(3 + mu), 1e-14);
}

TEST(ModelHessian, TriangularSolvesInvertTheFactor) {
  int n = 3;
  Matrix l = {2, 1, -1, 0, 3, 2, 0, 0, 4};
  std::vector<double> b = {4, 11, 20}, x(3);
  lsolve(&n, l.data(), x.data(), b.data());  // L x = b
  EXPECT_EQ(x, (std::vector<double>{2, 3, 4}));
  std::vector<double> y = {-3, 17, 16};
  ltsolve(&n, l.data(), y.data(), y.data());  // L' x = y, in place
  EXPECT_EQ(y, (std::vector<double>{-1, 3, 4}));
  // L L' x = b: with b = L L' (1, -2, 0.5).
  std::vector<double> v = {1, -2, 0.5}, lv(3, 0.0), llv(3, 0.0);
  for (int i = 0; i < 3; ++i)
    for (int k = i; k < 3; ++k) lv[i] += l[k + i * 3] * v[k];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k <= i; ++k) llv[i] += l[i + k * 3] * lv[k];
  cholsolve(&n, l.data(), x.data(), llv.data());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], v[i], 1e-15);
}

struct Update {
  Matrix hess;
  std::vector<double> hdiag;
};

// bfgsunfac on H given by hdiag and the strict upper triangle, as modelhess
// leaves it.
Matrix RunBfgs(Update u, std::vector<double> xc, std::vector<double> xp, std::vector<double> gc,
               std::vector<double> gp, int itncnt, double rnoise = 1e-15) {
  int n = (int)xc.size();
  double epsm = kEps;
  std::vector<double> s(n), y(n), t(n);
  bfgsunfac(&n, xc.data(), xp.data(), gc.data(), gp.data(), &epsm, u.hess.data(),
            u.hdiag.data(), &itncnt, &rnoise, s.data(), y.data(), t.data());
  return u.hess;
}

TEST(BfgsUpdate, CurvatureThatIsNotPositiveOnlyRebuildsTheMatrix) {
  // H = [[2, 0.5], [0.5, 3]]: diagonal in hdiag, 0.5 above the diagonal, a
  // factor (junk here) below it.
  const Update u{{7, 7, 0.5, 7}, {2, 3}};
  // y's = 0 (with y = 0 too: a linear stretch) and y's < 0.
  for (std::vector<double> gp : {std::vector<double>{0, 5}, std::vector<double>{0, 0},
                                 std::vector<double>{-1, 5}}) {
    for (int itncnt : {1, 2}) {
      const Matrix h = RunBfgs(u, {0, 0}, {1, 0}, {0, 0}, gp, itncnt);
      EXPECT_EQ(h, (Matrix{2, 0.5, 0.5, 3}));
    }
  }
}

TEST(BfgsUpdate, FirstIterationScalesEvenWhenTheUpdateIsSkipped) {
  // H = diag(1, 4), s = (1, 1), y = 2 H s: y's / s'Hs = 2 and then y = t,
  // so only the scaling remains.
  const Matrix h = RunBfgs({{0, 0, 0, 0}, {1, 4}}, {0, 0}, {1, 1}, {0, 0}, {2, 8}, 1);
  EXPECT_EQ(h[0], 2);
  EXPECT_EQ(h[1], 0);
  EXPECT_EQ(h[3], 8);
}

TEST(BfgsUpdate, SatisfiesTheSecantEquationAndStaysPositiveDefinite) {
  std::mt19937_64 rng(20261214);
  std::normal_distribution<double> normal;
  const int n = 5;
  // A fixed positive definite "true" Hessian A = B B' + I gives y = A s.
  Matrix b(n * n), a(n * n, 0.0);
  for (double& v : b) v = normal(rng);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) a[i + j * n] += b[i + k * n] * b[j + k * n];
      if (i == j) a[i + j * n] += 1;
    }
  std::vector<double> sx(n, 1.0);
  int nn = n;
  Matrix hess(n * n);
  std::vector<double> hdiag(n);
  inithessunfac(&nn, sx.data(), hess.data());
  for (int it = 1; it <= 100; ++it) {
    double epsm = kEps;
    modelhess(&nn, hess.data(), &epsm, sx.data(), hdiag.data());
    std::vector<double> xc(n), xp(n), gc(n), gp(n);
    for (int i = 0; i < n; ++i) {
      xc[i] = normal(rng);
      xp[i] = xc[i] + normal(rng) * std::pow(10.0, normal(rng));
      gc[i] = normal(rng);
    }
    for (int i = 0; i < n; ++i) {
      gp[i] = gc[i];
      for (int j = 0; j < n; ++j) gp[i] += a[i + j * n] * (xp[j] - xc[j]);
    }
    hess = RunBfgs({hess, hdiag}, xc, xp, gc, gp, it);
    Matrix h(n * n);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) h[i + j * n] = i >= j ? hess[i + j * n] : hess[j + i * n];
    ASSERT_TRUE(PositiveDefinite(h, n)) << "after update " << it;
    // The updated H maps s to y.
    for (int i = 0; i < n; ++i) {
      double hs = 0, scale = 0;
      for (int j = 0; j < n; ++j) {
        hs += h[i + j * n] * (xp[j] - xc[j]);
        scale += std::fabs(h[i + j * n] * (xp[j] - xc[j]));
      }
      EXPECT_NEAR(hs, gp[i] - gc[i], 1e-10 * std::max(scale, 1.0)) << "update " << it;
    }
  }
}

}  // namespace
