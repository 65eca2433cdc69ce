#pragma once
// Fast phases of the correctly rounded exp, log and pow (driver/CrMath.cpp).
//
// Each phase computes the function as a double-double hi + lo with a proven
// bound on its relative error (the kEps constants below, derived in the
// comments of each phase). Whether hi + lo, with that error, rounds to one
// and the same double is decided by RoundsSafely(). A call runs the quick
// phase (ExpQuick, LogQuick); when its test fails, the precise phase
// (ExpCore, LogCore); when that test fails too, the accurate phase in MPFR
// (driver/CrMathAccurate.cpp).
//
// Everything here is inline and parameterised by the arithmetic of the exact
// product (an FMA instruction or Dekker's splitting). Both give the same
// error-free product, so both instances return bit-identical results; the
// FMA one is only faster. Tests instantiate both.
#include <cstdint>
#include <cstring>

// Every helper is forced inline, so that the FMA instances of the cores
// (compiled for a processor with FMA) carry the fused instruction inline.
#define CRMATH_INLINE inline __attribute__((always_inline))

namespace crmath {

// ---------------------------------------------------------------------------
// Tables (driver/CrMathTables.cpp, written by bench/GenCrMathTables.cpp).
constexpr int kExpTableBits = 7;
constexpr int kExpTableSize = 1 << kExpTableBits;
constexpr int kLogTableBits = 8;
constexpr int kLogTableSize = 1 << kLogTableBits;
// Bits of 0.6875: the reduced argument z of log lies in [0.6875, 1.375).
constexpr uint64_t kLogOff = 0x3fe6000000000000ULL;

// kExpTable[j] = 2^(j/128) as hi, lo.
extern const double kExpTable[kExpTableSize][2];
// kLogTable[i] = c, then -log(c) as hi, lo, where c = RN(1/midpoint) of the
// i-th interval of z (doubles with bits in [kLogOff + i<<44,
// kLogOff + (i+1)<<44)).
extern const double kLogTable[kLogTableSize][3];

// Accurate phases (driver/CrMathAccurate.cpp): the correctly rounded value
// by MPFR, for the rare arguments that the rounding test cannot settle.
// AccurateExp: finite x whose result is neither certain overflow nor 0 by
// the callers' thresholds; AccurateLog: finite x > 0; AccuratePow: finite
// x > 0, finite y. Results below 2^-1022 are rounded on the subnormal grid.
double AccurateExp(double x);
double AccurateLog(double x);
double AccuratePow(double x, double y);

// The complete functions with Dekker's product, which the process uses on a
// processor without FMA (driver/CrMath.cpp); tests run them everywhere.
double ExpPortable(double x) noexcept;
double LogPortable(double x) noexcept;
double PowPortable(double x, double y) noexcept;

// Relative error bounds of the quick phases (ExpQuick, LogQuick: settle all
// but a few percent of the arguments at little more than the cost of an
// ordinary libm function) and of the precise fast phases (ExpCore, LogCore:
// settle all but about one argument in 2^20).
constexpr double kExpQuickEps = 0x1p-60;
constexpr double kLogQuickEps = 0x1p-68;
constexpr double kExpEps = 0x1p-76;
constexpr double kLogEps = 0x1p-80;

// ---------------------------------------------------------------------------
// Bit access.
CRMATH_INLINE uint64_t AsU64(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}
CRMATH_INLINE double AsDouble(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// ---------------------------------------------------------------------------
// Error-free transformations (round to nearest, no overflow).

// s + e = a + b exactly, provided a = 0 or exponent(a) >= exponent(b).
CRMATH_INLINE void FastTwoSum(double a, double b, double* s, double* e) {
  *s = a + b;
  *e = b - (*s - a);
}

// s + e = a + b exactly, any order of magnitude.
CRMATH_INLINE void TwoSum(double a, double b, double* s, double* e) {
  double s0 = a + b;
  double bb = s0 - a;
  *e = (a - (s0 - bb)) + (b - bb);
  *s = s0;
}

// p + e = a * b exactly (|a|, |b| < 2^996, no underflow in e), by Dekker's
// splitting into 26-bit halves.
struct DekkerArith {
  static CRMATH_INLINE void Split(double a, double* hi, double* lo) {
    double c = 134217729.0 * a;  // 2^27 + 1
    *hi = c - (c - a);
    *lo = a - *hi;
  }
  static CRMATH_INLINE void TwoProd(double a, double b, double* p, double* e) {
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
  static CRMATH_INLINE void TwoProd(double a, double b, double* p, double* e) {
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
CRMATH_INLINE double RoundingFactor(double eps) { return 1.0 + (eps * 0x1p55 + 0x1p-49); }

CRMATH_INLINE bool RoundsSafely(double hi, double lo, double factor) {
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
CRMATH_INLINE bool FinishScaled(double hi, double lo, int k, double factor,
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
CRMATH_INLINE void ExpCore(double xh, double xl, double* hi, double* lo, int* k) {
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
// The reduction shared by the log phases: x = 2^e z, z in [0.6875, 1.375),
// and the table row of z's interval; near 1 (|x - 1| < 2^-10, where x = z and
// e = 0 already) the row of c = 1, -log c = 0, so that r = x - 1 exactly.
// Choosing the row rather than branching keeps an unpredictable branch out
// of the path.
extern const double kLogRowOfOne[3];

CRMATH_INLINE void LogReduce(double x, double* z, double* e, const double** row) {
  uint64_t ix = AsU64(x);
  if (ix < 0x0010000000000000ULL) {  // subnormal: scale to normal
    ix = AsU64(x * 0x1p52) - (uint64_t{52} << 52);
  }
  const uint64_t tmp = ix - kLogOff;
  const int i = int((tmp >> (52 - kLogTableBits)) & (kLogTableSize - 1));
  *e = double(int64_t(tmp) >> 52);
  *z = AsDouble(ix - (tmp & (uint64_t{0xfff} << 52)));
  const bool nearOne = __builtin_fabs(x - 1.0) < 0x1p-10;
  *row = nearOne ? kLogRowOfOne : kLogTable[i];
}

// log(x) ~ hi + lo for finite x > 0 (subnormals included).
//
// Near 1 (|x - 1| < 2^-10): r = x - 1 exactly, log x = log1p(r), no table.
// Otherwise x = 2^e z, z in [0.6875, 1.375), and with the table's c for the
// interval of z (width 2^-8 above 1, 2^-9 below), r = z c - 1 is exactly the
// dd rh + rl (rh - 1 by Sterbenz, the product error below half an ulp of
// it), |rh| < 2^-8.95, and log x = e ln2 + (-log c) + log1p(r), with
// |log x| >= log(1 + 2^-10) and the table term at most twice |log x| when
// e = 0.
//
// log1p(r) = a + a^2 K(a) + rl/(1 + a) with a = rh,
// K(a) = -1/2 + a/3 - a^2/4 + a^3 M(a), M the series from 1/5 to 1/11
// (truncation a^12/12: below 2^-100 of the result). a^2 and a/3 are dd; the
// partial sums of K are chained exactly, so K's error is that of
// m = a^3 M(a) (5 2^-53 relative, below 2^-79.9 absolute), which a^2 scales
// to below 2^-87.8 of the result. rl/(1 + a) is taken to rl a^4 (truncation
// below 2^-100). ln2 = LN2H + LN2L, LN2H of 42 bits, so e LN2H is exact; the
// sum of the parts is chained with exact additions and the low parts add
// errors below 2^-94. Relative error below 2^-87 < kLogEps = 2^-80.
template <class A>
CRMATH_INLINE void LogCore(double x, double* hi, double* lo) {
  const double kLn2H = 0x1.62e42fefa38p-1;
  const double kLn2L = 0x1.ef35793c7673p-45;
  const double kThirdH = 0x1.5555555555555p-2;
  const double kThirdL = 0x1.5555555555555p-56;

  double z, e;
  const double* row;
  LogReduce(x, &z, &e, &row);
  double ph, pl, rh, rl;
  A::TwoProd(z, row[0], &ph, &pl);
  FastTwoSum(ph - 1.0, pl, &rh, &rl);
  const double eh = e * kLn2H, el = e * kLn2L, lh = row[1], ll = row[2];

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


// ---------------------------------------------------------------------------
// Quick phase of exp(xh + xl) ~ (hi + lo) * 2^k, |xh| <= 745.2, |xl| <= 2^-42
// (xl taken only kWithLow).
//
// The reduction of ExpCore, but r = (xh - k C1) - k C2F in double
// (C2F = RN(ln2/128 - C1)): |r| < 2^-8.47 and its error is below 2^-62 (one
// rounding of half an ulp of 2^-9; k C2F to 2^-79, C2F's own error times k
// to 2^-80). exp(r + xl) - 1 = u = r + p + xl (1 + r + r^2/2),
// p = r^2 (1/2 + ... + r^4/720) (truncation r^7/5040 < 2^-71.6, and
// xl r^3/6 < 2^-70; |p| < 2^-17.9 with relative error 4 2^-53: 2^-68.9);
// u rounds once (2^-62); T (1 + u) is then summed exactly but for the low
// parts (2^-100). Relative error below 2^-60.9 < kExpQuickEps = 2^-60.
template <class A, bool kWithLow>
CRMATH_INLINE void ExpQuick(double xh, double xl, double* hi, double* lo,
                            int* k) {
  const double kInvLn2N = 0x1.71547652b82fep+7;  // 128/ln2
  const double kShift = 0x1.8p52;
  const double kC1 = 0x1.62e42fefcp-8;
  const double kC2F = -0x1.c610ca86c3899p-44;

  double kd = xh * kInvLn2N + kShift;
  const int64_t ki = int64_t(AsU64(kd) - AsU64(kShift));
  kd -= kShift;
  const double r = (xh - kd * kC1) - kd * kC2F;
  // Estrin's scheme: a shorter chain of dependent operations than Horner's.
  const double r2 = r * r;
  const double q0 = 0.5 + r * 0x1.5555555555555p-3;                  // 1/2, 1/6
  const double q1 = 0x1.5555555555555p-5 + r * 0x1.1111111111111p-7;  // 1/24, 1/120
  const double p = r2 * (q0 + r2 * (q1 + r2 * 0x1.6c16c16c16c17p-10));  // 1/720
  // exp(r + xl) - 1 = r + p + xl (1 + r + r^2/2) + O(xl r^3/6 + xl^2/2).
  const double u = kWithLow ? r + (p + xl * ((1.0 + r) + 0.5 * r2)) : r + p;
  const int j = int(ki & (kExpTableSize - 1));
  const double th = kExpTable[j][0];
  double ph, pl, yh, yl;
  A::TwoProd(th, u, &ph, &pl);
  FastTwoSum(th, ph, &yh, &yl);
  yl += pl + kExpTable[j][1] * (1.0 + u);
  FastTwoSum(yh, yl, hi, lo);
  *k = int(ki >> kExpTableBits);
}

// Quick phase of log(x) ~ hi + lo, x finite > 0, the reduction of LogCore
// with a shorter evaluation of log1p(r).
//
// a = x - 1 near 1, else a = z c - 1 = rh (r = rh + rl, rl = the product's
// low part). log1p(r) = a - a^2/2 + a^3 P3(a) + rl (1 - a + a^2), P3 the
// series from 1/3 to 1/8 (truncation a^9/9 below 2^-83.7, 2^-73.7 of the
// result; 2^-83 of it near 1). a^2 = qh + ql
// exactly; e ln2hi + (-log c) + a - qh/2 is summed exactly as a dd; the
// cubic term (|a^3/3| < 2^-28.4, relative error 3 2^-53: 2^-79.9 absolute)
// and the low parts (2^-81) go into the low word. Against a result of at
// least 2^-10 (table) or |a| (near 1, where the cubic term's error is below
// 2^-73 of it): relative error below 2^-69.4 < kLogQuickEps = 2^-68.
template <class A>
CRMATH_INLINE void LogQuick(double x, double* hi, double* lo) {
  const double kLn2H = 0x1.62e42fefa38p-1;
  const double kLn2L = 0x1.ef35793c7673p-45;

  double z, e;
  const double* row;
  LogReduce(x, &z, &e, &row);
  double ph, pl;
  A::TwoProd(z, row[0], &ph, &pl);
  const double a = ph - 1.0;  // exact; r = a + pl
  double s1, e1, s, e2;
  FastTwoSum(e * kLn2H, row[1], &s1, &e1);
  TwoSum(s1, a, &s, &e2);
  const double small = (e1 + e2) + ((row[2] + e * kLn2L) + pl * ((1.0 - a) + a * a));
  double qh, ql;
  A::TwoProd(a, a, &qh, &ql);
  // Estrin's scheme for 1/3 - a/4 + a^2/5 - ... - a^5/8.
  const double c0 = 0x1.5555555555555p-2 + a * -0x1p-2;                // 1/3, -1/4
  const double c1 = 0x1.999999999999ap-3 + a * -0x1.5555555555555p-3;  // 1/5, -1/6
  const double c2 = 0x1.2492492492492p-3 + a * -0x1p-3;                // 1/7, -1/8
  const double cub = (a * qh) * ((c0 + qh * c1) + (qh * qh) * c2);
  double s2, e3;
  FastTwoSum(s, -0.5 * qh, &s2, &e3);
  const double low = ((small + e3) - 0.5 * ql) + cub;
  FastTwoSum(s2, low, hi, lo);
}

}  // namespace crmath
