// The Pade matrix exponential against closed forms: diagonalisable matrices
// V diag(d) V^-1 (reference in extended precision), a nilpotent matrix (a
// finite series), rotations, the scalar case with its squaring count, and
// the failure flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ode/MatrixExponential.h"

namespace {

struct Expm {
  std::vector<double> wsp;
  std::vector<int> ipiv;
  int iexph = -7, ns = -7, iflag = -7;
  // exp(t*H) of the m x m matrix h (leading dimension ldh); the work space
  // is filled with a marker so that untouched outputs can be seen.
  void Run(int m, double t, std::vector<double> h, int ldh = -1, int lwsp = -1) {
    if (ldh < 0) ldh = m;
    if (lwsp < 0) lwsp = 4 * m * m + 7;
    wsp.assign(static_cast<size_t>(std::max(lwsp, 1)), 123.0);
    ipiv.assign(static_cast<size_t>(std::max(m, 1)), 0);
    int ideg = 6;
    iexph = -7;
    ns = -7;
    dgpadm(&ideg, &m, &t, h.data(), &ldh, wsp.data(), &lwsp, ipiv.data(), &iexph, &ns,
           &iflag);
  }
  double At(int m, int i, int j) const { return wsp[iexph - 1 + i + j * m]; }
};

// Normwise relative difference max|E - R| / max|R|.
double RelDiff(const Expm& e, int m, const std::vector<long double>& ref) {
  long double diff = 0, scale = 0;
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) {
      diff = std::max(diff, std::fabs(e.At(m, i, j) - ref[i + j * m]));
      scale = std::max(scale, std::fabs(ref[i + j * m]));
    }
  return static_cast<double>(diff / scale);
}

// Inverse of a column-major m x m matrix by Gauss-Jordan elimination with
// partial pivoting in extended precision.
std::vector<long double> Inverse(int m, std::vector<long double> a) {
  std::vector<long double> inv(static_cast<size_t>(m * m), 0.0L);
  for (int i = 0; i < m; ++i) inv[i + i * m] = 1.0L;
  for (int c = 0; c < m; ++c) {
    int p = c;
    for (int r = c + 1; r < m; ++r)
      if (std::fabs(a[r + c * m]) > std::fabs(a[p + c * m])) p = r;
    for (int j = 0; j < m; ++j) {
      std::swap(a[c + j * m], a[p + j * m]);
      std::swap(inv[c + j * m], inv[p + j * m]);
    }
    const long double d = a[c + c * m];
    for (int j = 0; j < m; ++j) {
      a[c + j * m] /= d;
      inv[c + j * m] /= d;
    }
    for (int r = 0; r < m; ++r) {
      if (r == c) continue;
      const long double f = a[r + c * m];
      for (int j = 0; j < m; ++j) {
        a[r + j * m] -= f * a[c + j * m];
        inv[r + j * m] -= f * inv[c + j * m];
      }
    }
  }
  return inv;
}

}  // namespace

TEST(MatrixExponential, DiagonalisableMatricesMatchTheirEigenDecomposition) {
  std::mt19937_64 rng(20261214);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int m = 2; m <= 8; ++m) {
    for (int trial = 0; trial < 6; ++trial) {
      // H = V diag(d) V^-1 with a well-conditioned V; eigenvalues spread over
      // decay and growth rates as a linear PK system has them.
      std::vector<long double> v(static_cast<size_t>(m * m)), d(static_cast<size_t>(m));
      for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) v[i + j * m] = (i == j ? 1.0 : 0.0) + 0.4 * unit(rng);
      for (int i = 0; i < m; ++i) d[i] = 2.0 * unit(rng) - 1.0;
      const std::vector<long double> vinv = Inverse(m, v);
      std::vector<double> h(static_cast<size_t>(m * m));
      for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) {
          long double s = 0;
          for (int k = 0; k < m; ++k) s += v[i + k * m] * d[k] * vinv[k + j * m];
          h[i + j * m] = static_cast<double>(s);
        }
      // The reference uses the rounded H: V^-1 H V is diag(d) only up to
      // that rounding, which is far below the tolerance.
      for (double t : {0.05, 1.0, 7.5, -2.0}) {
        std::vector<long double> ref(static_cast<size_t>(m * m));
        for (int j = 0; j < m; ++j)
          for (int i = 0; i < m; ++i) {
            long double s = 0;
            for (int k = 0; k < m; ++k) s += v[i + k * m] * std::exp(t * d[k]) * vinv[k + j * m];
            ref[i + j * m] = s;
          }
        Expm e;
        e.Run(m, t, h);
        ASSERT_EQ(e.iflag, 0);
        EXPECT_LT(RelDiff(e, m, ref), 1e-12) << "m " << m << " trial " << trial << " t " << t;
      }
    }
  }
}

TEST(MatrixExponential, NilpotentMatrixGivesItsFiniteSeries) {
  // N strictly upper triangular, N^4 = 0: exp(tN) = I + tN + (tN)^2/2 + (tN)^3/6.
  const int m = 4;
  const std::vector<double> h = {0, 0, 0, 0, 1.5, 0, 0, 0, -2, 0.5, 0, 0, 3, 1, -4, 0};
  for (double t : {0.3, 2.0, 50.0}) {
    std::vector<long double> term(static_cast<size_t>(m * m), 0.0L), ref(term), next(term);
    for (int i = 0; i < m; ++i) term[i + i * m] = 1.0L;
    for (int p = 1; p <= 4; ++p) {
      for (int i = 0; i < m * m; ++i) ref[i] += term[i];
      for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) {
          long double s = 0;
          for (int k = 0; k < m; ++k) s += term[i + k * m] * h[k + j * m];
          next[i + j * m] = s * t / p;
        }
      term = next;
    }
    Expm e;
    e.Run(m, t, h);
    ASSERT_EQ(e.iflag, 0);
    EXPECT_LT(RelDiff(e, m, ref), 1e-12) << "t " << t;
  }
  // A 2 x 2 nilpotent matrix of norm 2^40: 42 squarings, result I + N exactly.
  Expm e;
  e.Run(2, 1.0, {0, 0, std::ldexp(1.0, 40), 0});
  ASSERT_EQ(e.iflag, 0);
  EXPECT_EQ(e.ns, 42);
  EXPECT_EQ(e.At(2, 0, 0), 1.0);
  EXPECT_EQ(e.At(2, 1, 1), 1.0);
  EXPECT_EQ(e.At(2, 1, 0), 0.0);
  EXPECT_EQ(e.At(2, 0, 1), std::ldexp(1.0, 40));
}

TEST(MatrixExponential, RotationGivesCosinesAndSines) {
  // H = [[0, -w], [w, 0]]: exp(tH) = [[cos wt, -sin wt], [sin wt, cos wt]].
  for (double w : {0.1, 1.0, 25.0}) {
    for (double t : {0.5, -3.0}) {
      Expm e;
      e.Run(2, t, {0, w, -w, 0});
      ASSERT_EQ(e.iflag, 0);
      const long double c = std::cos(static_cast<long double>(w) * t);
      const long double s = std::sin(static_cast<long double>(w) * t);
      EXPECT_LT(RelDiff(e, 2, {c, s, -s, c}), 1e-12) << "w " << w << " t " << t;
    }
  }
}

TEST(MatrixExponential, ScalarCaseAndItsSquaringCount) {
  struct Case {
    double a, t;
    int ns;
  } cases[] = {
      {1.5, 1.0, 2},       // log2(1.5) truncates to 0
      {-0.2, 1.0, 0},      // log2(0.2) truncates to -2
      {0.999, 1.0, 2},     // just below 1: still k = 0
      {0.125, 1.0, 0},     // 2^-3 gives k = -3
      {3.0, -4.0, 5},      // |at| = 12: k = 3
      {-0.7, 30.0, 6},     // |at| = 21: k = 4
  };
  for (const Case& c : cases) {
    Expm e;
    e.Run(1, c.t, {c.a});
    ASSERT_EQ(e.iflag, 0);
    EXPECT_EQ(e.ns, c.ns) << "a " << c.a << " t " << c.t;
    const double want = static_cast<double>(std::exp(static_cast<long double>(c.a) * c.t));
    // Each squaring can double the relative rounding error of the approximant.
    EXPECT_NEAR(e.At(1, 0, 0), want, 2e-16 * (1 << (e.ns + 1)) * want) << "a " << c.a << " t " << c.t;
  }
}

TEST(MatrixExponential, FailuresAreReportedThroughTheFlagOnly) {
  struct Case {
    const char* what;
    int m;
    double t;
    std::vector<double> h;
    int ldh, lwsp, iflag;
  } cases[] = {
      {"t zero", 2, 0.0, {1, 2, 3, 4}, 2, 23, -1},
      {"zero matrix", 2, 1.0, {0, 0, 0, 0}, 2, 23, -1},
      {"leading dimension", 2, 1.0, {1, 2, 3, 4}, 1, 23, -1},
      {"work space one short", 2, 1.0, {1, 2, 3, 4}, 2, 22, -2},
      {"both short: work space wins", 2, 1.0, {1, 2, 3, 4}, 1, 22, -2},
      {"NaN entry", 2, 1.0, {1, NAN, 3, 4}, 2, 23, -3},
      {"infinite t", 2, INFINITY, {1, 2, 3, 4}, 2, 23, -3},
      {"NaN t with a zero matrix", 2, NAN, {0, 0, 0, 0}, 2, 23, -3},
      {"overflowing norm", 2, 1e300, {1e10, 0, 0, 1}, 2, 23, -3},
  };
  for (const Case& c : cases) {
    Expm e;
    e.Run(c.m, c.t, c.h, c.ldh, c.lwsp);
    EXPECT_EQ(e.iflag, c.iflag) << c.what;
    EXPECT_EQ(e.iexph, -7) << c.what;  // no result position
    if (c.iflag == -2 || c.ldh < c.m) {
      EXPECT_EQ(e.wsp[0], 123.0) << c.what;
    }
  }
}

TEST(MatrixExponential, ProductHonoursLeadingDimensionsAndScale) {
  // A and B stored with leading dimension 3 (the third row is padding).
  std::vector<double> a = {1, 3, 99, 2, 4, 99};
  std::vector<double> b = {5, 7, 99, 6, 8, 99};
  std::vector<double> c(4, -1.0);
  int n = 2, lda = 3, ldb = 3, ldc = 2;
  double alpha = 0.5;
  smmult(&n, a.data(), &lda, b.data(), &ldb, c.data(), &ldc, &alpha);
  EXPECT_EQ(c, (std::vector<double>{9.5, 21.5, 11, 25}));
}

namespace {

// Runs one exponential through the fixed-order kernels (dgpadm) and through
// the general code with the library routines (dgpadmGeneral), on work spaces
// filled alike, and expects every output the same to the last bit.
void ExpectSameBits(int m, double t, const std::vector<double>& hIn, int ldh,
                    const std::string& what) {
  std::vector<double> h(hIn);
  const int lwsp = 4 * m * m + 7;
  std::vector<double> w1(static_cast<size_t>(lwsp), 123.0), w2(w1);
  std::vector<int> p1(static_cast<size_t>(m), 0), p2(p1);
  int ideg = 6, mm = m, ld = ldh, lw = lwsp;
  int e1 = -7, e2 = -7, ns1 = -7, ns2 = -7, f1 = -7, f2 = -7;
  double t1 = t, t2 = t;
  dgpadm(&ideg, &mm, &t1, h.data(), &ld, w1.data(), &lw, p1.data(), &e1, &ns1, &f1);
  dgpadmGeneral(&ideg, &mm, &t2, h.data(), &ld, w2.data(), &lw, p2.data(), &e2, &ns2, &f2);
  ASSERT_EQ(f1, f2) << what;
  EXPECT_EQ(e1, e2) << what;
  EXPECT_EQ(ns1, ns2) << what;
  if (f1 != 0) return;
  EXPECT_EQ(p1, p2) << what;
  // The whole work space: the result, the factors and the coefficients.
  for (int i = 0; i < lwsp; ++i) {
    ASSERT_EQ(std::memcmp(&w1[i], &w2[i], sizeof(double)), 0)
        << what << ": wsp(" << i + 1 << ") " << w1[i] << " against " << w2[i];
  }
}

}  // namespace

TEST(MatrixExponential, FixedOrderKernelsGiveTheLibraryResultBitForBit) {
  std::mt19937_64 rng(47);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 5);
  int cases = 0;
  for (int m = 1; m <= 12; ++m) {
    for (int trial = 0; trial < 40; ++trial) {
      // Dense matrices of every magnitude, sparse ones with exact and negative
      // zeros (as a compartment system with sensitivity states has them), a
      // padded leading dimension, and negative, short and long time scales.
      const int ldh = m + (trial % 3 == 0 ? 2 : 0);
      std::vector<double> h(static_cast<size_t>(ldh * m), 77.0);
      const double magnitude = std::ldexp(1.0, (trial % 9) - 4);
      for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) {
          double v = magnitude * unit(rng);
          if (trial >= 20) {
            const int kind = pick(rng);
            if (kind <= 2) v = kind == 0 ? -0.0 : 0.0;
          }
          h[i + j * ldh] = v;
        }
      for (double t : {0.03, 0.25, 1.0, -2.5, 12.0, 300.0}) {
        ExpectSameBits(m, t, h, ldh, "m " + std::to_string(m) + " trial " +
                                         std::to_string(trial) + " t " + std::to_string(t));
        ++cases;
      }
    }
  }
  // A one-compartment oral model with the sensitivities of its absorption
  // rate: lower triangular, repeated eigenvalues, defective.
  for (double ka : {0.3, 1.5, 1.5000000001, 40.0}) {
    const double ke = 0.08;
    std::vector<double> h(25, 0.0);
    auto at = [&h](int i, int j) -> double& { return h[i + j * 5]; };
    at(0, 0) = -ka;
    at(1, 0) = ka;
    at(1, 1) = -ke;
    at(3, 0) = -ka;
    at(3, 3) = -ka;
    at(4, 0) = ka;
    at(4, 3) = ka;
    at(4, 4) = -ke;
    at(0, 2) = 2.5;  // an infusion into the depot through the constant-one slot
    for (double t : {0.25, 0.5, 1.0, 1.5, 12.0, 24.0}) ExpectSameBits(5, t, h, 5, "oral model");
  }
  // Norms at and around powers of two, where the number of squarings
  // changes: the fixed orders find it without the logarithm elsewhere.
  for (int j = -40; j <= 40; ++j) {
    for (double d : {0.0, 2.3e-16, -1.2e-16, 4.5e-16, -3.4e-16, 1e-15, -1e-15, 1e-12, -1e-12,
                     1.8e-9, -1.8e-9, 1.9e-9, -1.9e-9, 3.7e-9, -3.7e-9, 1e-6, -1e-6}) {
      const double a = std::ldexp(1.0 + d, j);
      ExpectSameBits(1, 1.0, {a}, 1, "scalar " + std::to_string(a));
      ExpectSameBits(2, -1.0, {a, 0.0, 0.0, 0.5 * a}, 2, "diagonal " + std::to_string(a));
    }
  }
  EXPECT_GT(cases, 2000);
}
