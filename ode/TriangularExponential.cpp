#include "ode/TriangularExponential.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kMax = kTriangularMaxOrder;
constexpr double kUnit = 0x1p-53;  // unit roundoff

// (1 - exp(-d)) / d for 0 <= d <= 1/2, by its alternating Taylor series
// sum (-d)^n / (n+1)!, n = 0..13: the first omitted term is below 2^-54
// relative, every partial sum at least half its leading coefficient (no
// cancellation), so the result is within a few units of the last place.
inline double OneMinusExpOverArgument(double d) {
  // 1/(n+1)!, n = 0..13: each factorial is exact in a double, so each
  // entry is its correctly rounded reciprocal.
  static constexpr std::array<double, 14> kInverseFactorial = [] {
    std::array<double, 14> a{};
    double factorial = 1.0;
    for (int n = 0; n < 14; ++n) {
      factorial *= n + 1;
      a[n] = 1.0 / factorial;
    }
    return a;
  }();
  double s = kInverseFactorial[13];
  for (int n = 12; n >= 0; --n) s = kInverseFactorial[n] - d * s;
  return s;
}

// The divided difference (exp(x) - exp(y)) / (x - y), exp(x) when x == y,
// from ex = exp(x) and ey = exp(y): with the larger argument M and
// d = |x - y|, it is exp(M) (1 - exp(-d)) / d. Far apart (d > 1/2) the
// difference of the exponentials loses at most two bits; close together the
// series above needs no difference at all.
inline double ExpDividedDifference(double x, double y, double ex, double ey) {
  const bool xLarger = x >= y;
  const double d = xLarger ? x - y : y - x;
  const double eLarge = xLarger ? ex : ey;
  if (d > 0.5) return (eLarge - (xLarger ? ey : ex)) / d;
  return eLarge * OneMinusExpOverArgument(d);
}

// The states in the order of the flows: state j comes before state i when
// a(i, j) != 0 (i != j), so that the permuted matrix is lower triangular;
// among the states that may come next the one of least index is taken, so
// the order is a function of the pattern alone. False when the flows form
// a cycle.
template <int m>
inline bool FlowOrder(const uint32_t* needs, int* order) {
  uint32_t placed = 0;
  for (int r = 0; r < m; ++r) {
    int next = -1;
    for (int i = 0; i < m && next < 0; ++i) {
      const uint32_t bit = uint32_t{1} << i;
      if ((placed & bit) == 0 && (needs[i] & ~placed) == 0) next = i;
    }
    if (next < 0) return false;
    order[r] = next;
    placed |= uint32_t{1} << next;
  }
  return true;
}

// The order fixed at compile time: loops of known length, unrolled for the
// usual small systems.
template <int N>
bool FixedOrderExponential(double t, const double* h, int ldh, double* expm) {
  constexpr int m = N;

  // t*H and, for each state, the states it receives from.
  double a[N][N];  // a[i][j] = t * H(i, j), original indices
  uint32_t needs[N];
  bool any = false;
  for (int i = 0; i < m; ++i) {
    needs[i] = 0;
    for (int j = 0; j < m; ++j) {
      const double v = t * h[i + static_cast<long>(j) * ldh];
      if (!std::isfinite(v)) return false;
      a[i][j] = v;
      if (v != 0.0) {
        any = true;
        if (i != j) needs[i] |= uint32_t{1} << j;
      }
    }
  }
  if (!any) return false;  // the Pade routine reports a zero system itself
  int order[N];
  if (!FlowOrder<N>(needs, order)) return false;

  // The permuted matrix b (lower triangular), its exponential f and the
  // bound e of each entry's absolute rounding error, both by the distance
  // from the diagonal.
  double b[N][N], f[N][N], e[N][N];
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c <= r; ++c) b[r][c] = a[order[r]][order[c]];
    f[r][r] = b[r][r] == 0.0 ? 1.0 : std::exp(b[r][r]);
    if (!std::isfinite(f[r][r])) return false;
    e[r][r] = 0.5 * kUnit * f[r][r];  // the exponential is correctly rounded
  }
  for (int dist = 1; dist < m; ++dist) {
    for (int c = 0; c + dist < m; ++c) {
      const int r = c + dist;
      // The flow from c to r directly: b(r,c) times the divided difference.
      double value = 0.0, bound = 0.0;
      if (b[r][c] != 0.0) {
        value = b[r][c] * ExpDividedDifference(b[r][r], b[c][c], f[r][r], f[c][c]);
        bound = 8.0 * kUnit * std::fabs(value);
      }
      // The flows through the states between: from F A = A F,
      // (b(r,r) - b(c,c)) f(r,c) = b(r,c) (f(r,r) - f(c,c))
      //                            + sum_k (f(r,k) b(k,c) - b(r,k) f(k,c)).
      double sum = 0.0, size = 0.0, carried = 0.0, largest = std::fabs(value);
      for (int k = c + 1; k < r; ++k) {
        const double p = f[r][k] * b[k][c], q = b[r][k] * f[k][c];
        sum += p - q;
        size += std::fabs(p) + std::fabs(q);
        largest = std::max(largest, std::max(std::fabs(p), std::fabs(q)));
        carried += e[r][k] * std::fabs(b[k][c]) + std::fabs(b[r][k]) * e[k][c];
      }
      if (size != 0.0) {
        const double sep = b[r][r] - b[c][c];
        if (sep == 0.0) return false;
        const double through = sum / sep;
        value += through;
        bound += ((2.0 * dist + 2.0) * kUnit * size + carried) / std::fabs(sep) +
                 2.0 * kUnit * (std::fabs(through) + std::fabs(value));
      }
      largest = std::max(largest, std::fabs(value));
      if (!std::isfinite(value) || bound > kTriangularRelativeBound * largest) {
        return false;
      }
      f[r][c] = value;
      e[r][c] = bound;
    }
  }

  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      expm[order[r] + order[c] * m] = c <= r ? f[r][c] : 0.0;
    }
  }
  return true;
}

template <int N>
bool DispatchOrder(int m, double t, const double* h, int ldh, double* expm) {
  if constexpr (N > kMax) {
    return false;
  } else {
    if (m == N) return FixedOrderExponential<N>(t, h, ldh, expm);
    return DispatchOrder<N + 1>(m, t, h, ldh, expm);
  }
}

}  // namespace

bool TriangularExponential(int m, double t, const double* h, int ldh, double* expm) {
  if (m < 1 || m > kMax || ldh < m || !std::isfinite(t)) return false;
  return DispatchOrder<1>(m, t, h, ldh, expm);
}
