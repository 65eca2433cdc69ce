#pragma once
// Fast phases of the correctly rounded exp, log and pow (driver/CrMath.cpp).
//
// Each fast phase computes the function as a double-double hi + lo with a
// proven bound on its relative error (the kEps constants below, derived in
// the comments of each core). Whether hi + lo, with that error, rounds to
// one and the same double is decided by RoundsSafely(); only when it cannot
// be decided does the caller fall back to the accurate phase in MPFR
// (driver/CrMathAccurate.cpp).
//
// Everything here is inline and parameterised by the arithmetic of the exact
// product (an FMA instruction or Dekker's splitting). Both give the same
// error-free product, so both instances return bit-identical results; the
// FMA one is only faster. Tests instantiate both.
#include <cstdint>
#include <cstring>

namespace crmath {

// ---------------------------------------------------------------------------
// Tables (driver/CrMathTables.cpp, written by bench/GenCrMathTables.cpp).
constexpr int kExpTableBits = 7;
constexpr int kExpTableSize = 1 << kExpTableBits;
constexpr int kLogTableBits = 7;
constexpr int kLogTableSize = 1 << kLogTableBits;
// Bits of 0.6875: the reduced argument z of log lies in [0.6875, 1.375).
constexpr uint64_t kLogOff = 0x3fe6000000000000ULL;

// kExpTable[j] = 2^(j/128) as hi, lo.
extern const double kExpTable[kExpTableSize][2];
// kLogTable[i] = c, then -log(c) as hi, lo, where c = RN(1/midpoint) of the
// i-th interval of z (doubles with bits in [kLogOff + i<<45,
// kLogOff + (i+1)<<45)).
extern const double kLogTable[kLogTableSize][3];

// Accurate phases (driver/CrMathAccurate.cpp): the correctly rounded value
// by MPFR, for the rare arguments that the rounding test cannot settle.
// AccurateExp: finite x whose result is neither certain overflow nor 0 by
// the callers' thresholds; AccurateLog: finite x > 0; AccuratePow: finite
// x > 0, finite y. Results below 2^-1022 are rounded on the subnormal grid.
double AccurateExp(double x);
double AccurateLog(double x);
double AccuratePow(double x, double y);

// Relative error bounds of the fast phases (see ExpCore and LogCore).
constexpr double kExpEps = 0x1p-76;
constexpr double kLogEps = 0x1p-80;

// ---------------------------------------------------------------------------
// Bit access.
inline uint64_t AsU64(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}
inline double AsDouble(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// ---------------------------------------------------------------------------
// Error-free transformations (round to nearest, no overflow).

// s + e = a + b exactly, provided a = 0 or exponent(a) >= exponent(b).
inline void FastTwoSum(double a, double b, double* s, double* e) {
  *s = a + b;
  *e = b - (*s - a);
}

// s + e = a + b exactly, any order of magnitude.
inline void TwoSum(double a, double b, double* s, double* e) {
  double s0 = a + b;
  double bb = s0 - a;
  *e = (a - (s0 - bb)) + (b - bb);
  *s = s0;
}

// p + e = a * b exactly (|a|, |b| < 2^996, no underflow in e), by Dekker's
// splitting into 26-bit halves.
struct DekkerArith {
  static inline void Split(double a, double* hi, double* lo) {
    double c = 134217729.0 * a;  // 2^27 + 1
    *hi = c - (c - a);
    *lo = a - *hi;
  }
  static inline void TwoProd(double a, double b, double* p, double* e) {
    double ah, al, bh, bl;
    *p = a * b;
    Split(a, &ah, &al);
    Split(b, &bh, &bl);
    *e = ((ah * bh - *p) + ah * bl + al * bh) + al * bl;
  }
};

// The same product with a fused multiply-add. Only instantiated inside
// functions compiled for a processor with FMA, where __builtin_fma is one
// instruction.
struct FmaArith {
  static inline void TwoProd(double a, double b, double* p, double* e) {
    *p = a * b;
    *e = __builtin_fma(a, b, -*p);
  }
};

// ---------------------------------------------------------------------------
// Rounding test.
//
// Let hi + lo be normalised (hi = RN(hi + lo)) and approximate y with
// |y - (hi + lo)| <= eps |hi| (1 + 2^-52). With E = 1 + 2^55 eps + 2^-49,
// RN(hi + lo*E) == hi implies |lo| <= g / (E (1 - 2^-53)), where g is half
// the gap from hi to its neighbour on the side of lo; and eps |hi| <= 2^54 eps g
// on either side (at a power of two the gap below is half the gap above,
// but then |hi| is exactly 2^53 times that gap). So
// |y - hi| <= g (1/(E (1 - 2^-53)) + 2^54 eps (1 + 2^-52)) < g, and y rounds
// to hi, without a tie.
inline double RoundingFactor(double eps) { return 1.0 + (eps * 0x1p55 + 0x1p-49); }

inline bool RoundsSafely(double hi, double lo, double factor) {
  return hi == hi + lo * factor;
}

// Turns the scaled fast-phase result (hi + lo) * 2^k into the double nearest
// to the exact value, when the rounding test can settle it. hi lies in
// [0.99, 2.01]; k lies in [-1080, 1024].
//
// Normal results are hi * 2^k, exact. For results below 2^-1022 the rounding
// must happen on the subnormal grid of 2^-1074: the value is scaled by 2^1000
// and added to B = 2^-22, whose binade has exactly that grid (scaled); the
// test then runs on B + value, whose relative error is no larger, and
// (B + value) - B scaled back is exact.
inline bool FinishScaled(double hi, double lo, int k, double factor,
                         double* result) {
  if (k > -1022 || (k == -1022 && hi >= 1.0)) {
    if (!RoundsSafely(hi, lo, factor)) return false;
    if (k <= 1023) {
      *result = hi * AsDouble(uint64_t(k + 1023) << 52);
    } else {  // k == 1024: overflows exactly when the rounded value does
      *result = (hi * 2.0) * 0x1p1023;
    }
    return true;
  }
  const double s = AsDouble(uint64_t(k + 1000 + 1023) << 52);
  const double b = 0x1p-22;
  double zh, zl;
  FastTwoSum(b, hi * s, &zh, &zl);
  zl += lo * s;
  if (!RoundsSafely(zh, zl, factor)) return false;
  *result = (zh - b) * 0x1p-1000;
  return true;
}

// ---------------------------------------------------------------------------
// exp(xh + xl) ~ (hi + lo) * 2^k for |xh| <= 745.2, |xl| <= 2^-42.
//
// Reduction: x = k ln2/128 + r with k = round(x 128/ln2) (|k| < 2^17.1), so
// |r| <= ln2/256 + 2^-42 < 2^-8.47. ln2/128 = C1 + C2 + C3, C1 and C2 with 35
// bits: k*C1 and k*C2 are exact, xh - k*C1 is exact (Sterbenz, or a multiple
// of ulp(xh) or 2^-42 of magnitude below 2^-8), and the dd r = rh + rl
// carries an error below 2^-115.
//
// exp(r) = 1 + s, s = r + r^2/2 + r^3 P(r), P the Taylor polynomial to r^5/8!
// (truncation r^9/9! < 2^-94): rh^2/2 exact as a dd, g = rh^3 P(rh) in double
// (|g| < 2^-28, relative error below 5 2^-53: 2^-78.7 absolute), rl
// (1 + rh + rh^2/2) for the low part of r. exp(x) = 2^(k/128) (1 + s) with
// the table in dd (2^-106). Every other rounding is below 2^-100 of the
// result, so the relative error is below 2^-78.5 < kExpEps = 2^-76.
template <class A>
inline void ExpCore(double xh, double xl, double* hi, double* lo, int* k) {
  const double kInvLn2N = 0x1.71547652b82fep+7;  // 128/ln2
  const double kShift = 0x1.8p52;
  const double kC1 = 0x1.62e42fefcp-8;
  const double kC2 = -0x1.c610ca86cp-44;
  const double kC3 = -0x1.c4c67fc0d0951p-83;

  double kd = xh * kInvLn2N + kShift;
  const int64_t ki = int64_t(AsU64(kd) - AsU64(kShift));
  kd -= kShift;
  const double t = xh - kd * kC1;
  double rh, rl;
  TwoSum(t, -(kd * kC2), &rh, &rl);
  rl += xl - kd * kC3;
  TwoSum(rh, rl, &rh, &rl);

  double qh, ql;
  A::TwoProd(rh, rh, &qh, &ql);
  qh *= 0.5;
  ql *= 0.5;
  const double p =
      0x1.5555555555555p-3 +                       // 1/6
      rh * (0x1.5555555555555p-5 +                 // 1/24
            rh * (0x1.1111111111111p-7 +           // 1/120
                  rh * (0x1.6c16c16c16c17p-10 +    // 1/720
                        rh * (0x1.a01a01a01a01ap-13 +  // 1/5040
                              rh * 0x1.a01a01a01a01ap-16))));  // 1/40320
  const double g = (rh * qh) * 2.0 * p;
  double sh, sl;
  FastTwoSum(rh, qh, &sh, &sl);
  sl += ql + g + (rl + rl * (rh + qh));

  const int j = int(ki & (kExpTableSize - 1));
  const double th = kExpTable[j][0];
  const double tl = kExpTable[j][1];
  double ph, pl;
  A::TwoProd(th, sh, &ph, &pl);
  double yh, yl;
  FastTwoSum(th, ph, &yh, &yl);
  yl += pl + (tl + (th * sl + tl * sh));
  FastTwoSum(yh, yl, hi, lo);
  *k = int(ki >> kExpTableBits);
}

// ---------------------------------------------------------------------------
// log(x) ~ hi + lo for finite x > 0 (subnormals included).
//
// Near 1 (|x - 1| < 2^-9): r = x - 1 exactly, log x = log1p(r), no table.
// Otherwise x = 2^e z, z in [0.6875, 1.375), and with the table's c for the
// interval of z, r = z c - 1 is exactly the dd rh + rl (rh - 1 by Sterbenz,
// the product error below half an ulp of it), |rh| < 2^-7.95, and
// log x = e ln2 + (-log c) + log1p(r), with |log x| >= log(1 + 2^-9) and the
// table term at most twice |log x| when e = 0.
//
// log1p(r) = a + a^2 K(a) + rl/(1 + a) with a = rh,
// K(a) = -1/2 + a/3 - a^2/4 + a^3 M(a), M the series from 1/5 to 1/11
// (truncation a^12/12: 2^-90 of the result). a^2 and a/3 are dd; the
// partial sums of K are chained exactly, so K's error is that of
// m = a^3 M(a) (5 2^-53 relative, below 2^-76.9 absolute), which a^2 scales
// to below 2^-83.7 of the result (2^-88 near 1). rl/(1 + a) is taken to
// rl a^4 (truncation below 2^-100). ln2 = LN2H + LN2L, LN2H of 42 bits, so
// e LN2H is exact; the sum of the parts is chained with exact additions and
// the low parts add errors below 2^-94. Relative error below 2^-83 <
// kLogEps = 2^-80.
template <class A>
inline void LogCore(double x, double* hi, double* lo) {
  const double kLn2H = 0x1.62e42fefa38p-1;
  const double kLn2L = 0x1.ef35793c7673p-45;
  const double kThirdH = 0x1.5555555555555p-2;
  const double kThirdL = 0x1.5555555555555p-56;

  double eh = 0, el = 0, lh = 0, ll = 0, rh, rl = 0;
  const double d = x - 1.0;
  if (__builtin_fabs(d) < 0x1p-9) {
    rh = d;
  } else {
    uint64_t ix = AsU64(x);
    if (ix < 0x0010000000000000ULL) {  // subnormal: scale to normal
      ix = AsU64(x * 0x1p52) - (uint64_t{52} << 52);
    }
    const uint64_t tmp = ix - kLogOff;
    const int i = int((tmp >> (52 - kLogTableBits)) & (kLogTableSize - 1));
    const int64_t e = int64_t(tmp) >> 52;
    const double z = AsDouble(ix - (tmp & (uint64_t{0xfff} << 52)));
    const double c = kLogTable[i][0];
    lh = kLogTable[i][1];
    ll = kLogTable[i][2];
    double ph, pl;
    A::TwoProd(z, c, &ph, &pl);
    FastTwoSum(ph - 1.0, pl, &rh, &rl);
    eh = double(e) * kLn2H;
    el = double(e) * kLn2L;
  }

  const double a = rh;
  double sqh, sql;
  A::TwoProd(a, a, &sqh, &sql);
  const double m =
      (sqh * a) *
      (0x1.999999999999ap-3 +                      // 1/5
       a * (-0x1.5555555555555p-3 +                // -1/6
            a * (0x1.2492492492492p-3 +            // 1/7
                 a * (-0x1p-3 +                    // -1/8
                      a * (0x1.c71c71c71c71cp-4 +  // 1/9
                           a * (-0x1.999999999999ap-4 +  // -1/10
                                a * 0x1.745d1745d1746p-4))))));  // 1/11
  double uh, ul;
  A::TwoProd(a, kThirdH, &uh, &ul);
  ul += a * kThirdL;
  double kh, k1, k2, k3;
  FastTwoSum(-0.5, uh, &kh, &k1);
  FastTwoSum(kh, -0.25 * sqh, &kh, &k2);
  FastTwoSum(kh, m, &kh, &k3);
  const double kl = ((k1 + k2) + k3) + (ul - 0.25 * sql);
  double vh, vl;
  A::TwoProd(sqh, kh, &vh, &vl);
  vl += sqh * kl + sql * kh;
  const double w = rl * (1.0 + a * (-1.0 + a * (1.0 + a * (-1.0 + a))));

  double s1, e1, s2, e2, s3, e3;
  FastTwoSum(eh, lh, &s1, &e1);
  TwoSum(s1, a, &s2, &e2);
  FastTwoSum(s2, vh, &s3, &e3);
  const double low = ((e1 + e2) + e3) + ((el + ll) + (vl + w));
  FastTwoSum(s3, low, hi, lo);
}

}  // namespace crmath
