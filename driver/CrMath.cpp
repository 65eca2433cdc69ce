// The process's exp, log and pow: correctly rounded to nearest.
//
// These definitions carry the standard names with C linkage, so every call in
// the process binds to them instead of the platform library's: calls from
// this program's objects at link time, and calls from shared libraries
// (LAPACK, the Fortran runtime) at load time, since the executable exports
// the names. The compiler must not fold or expand its own versions, so every
// target that links tarvex_core is compiled with -fno-builtin-exp/-log/-pow.
//
// Each function handles the special operands of C99 Annex F first, then runs
// the fast phase (driver/CrMathCore.h) and its rounding test, and only when
// the test cannot settle the rounding, the accurate phase in MPFR. errno is
// set like the platform library does: ERANGE for overflow, for underflow to
// zero and for poles; EDOM outside the domain; never for a subnormal result.
//
// The fast phases run with the FMA instruction where the processor has it;
// both variants compute the same error-free products, so results do not
// depend on the processor.
#include <math.h>

#include <cerrno>

#include "driver/CrMathCore.h"

namespace crmath {
namespace {

// Results of exceptional cases are produced by arithmetic, through a volatile
// operand, so that the exception flags are raised as the standard says.
volatile double g_tiny = 0x1p-1000;
volatile double g_huge = 0x1p1000;
volatile double g_zero = 0.0;

double Overflow(double sign) {
  errno = ERANGE;
  return sign * (g_huge * g_huge);
}
double UnderflowToZero(double sign) {
  errno = ERANGE;
  return sign * (g_tiny * g_tiny);
}
double Pole(double sign) {
  errno = ERANGE;
  return sign / g_zero;
}
double Domain(double x) {
  errno = EDOM;
  const double z = x - x;  // 0, or NaN for an infinity
  return (z * g_zero) / (z * g_zero);
}

// errno and flags for a finite-argument exp or pow result r >= 0.
double CheckRange(double r) {
  if (r == __builtin_inf()) {
    errno = ERANGE;  // overflow; inexact and overflow already raised
  } else if (r < 0x1p-1022) {
    if (r == 0) errno = ERANGE;
    volatile double flag = g_tiny * g_tiny;  // underflow, inexact
    (void)flag;
  }
  return r;
}

// exp. Below 2^-54 in magnitude the result rounds to 1; above 709.79 it
// overflows; below -745.14 (exp < 2^-1075) it rounds to 0.
template <class A>
double ExpImpl(double x) {
  const uint64_t top = (AsU64(x) >> 52) & 0x7ff;
  if (top < 0x3c9 || top >= 0x408) {
    if (top < 0x3c9) return 1.0 + x;  // |x| < 2^-54
    if (top == 0x7ff) {
      if (x != x) return x + x;
      return x > 0 ? x : 0.0;
    }
    if (x > 709.79) return Overflow(1.0);
    if (x < -745.14) return UnderflowToZero(1.0);
  }
  double hi, lo, r;
  int k;
  ExpCore<A>(x, 0.0, &hi, &lo, &k);
  if (!FinishScaled(hi, lo, k, RoundingFactor(kExpEps), &r)) {
    r = AccurateExp(x);
  }
  return (x > 700 || x < -700) ? CheckRange(r) : r;
}

// log.
template <class A>
double LogImpl(double x) {
  const uint64_t ix = AsU64(x);
  if (ix - 0x0010000000000000ULL >= 0x7ff0000000000000ULL - 0x0010000000000000ULL) {
    // Zero, subnormal, negative, infinite or NaN.
    if (x == 0) return Pole(-1.0);
    if (x != x) return x + x;
    if (ix >> 63) return Domain(x);
    if (ix == 0x7ff0000000000000ULL) return x;
    // positive subnormal: the core handles it
  }
  double hi, lo;
  LogCore<A>(x, &hi, &lo);
  if (RoundsSafely(hi, lo, RoundingFactor(kLogEps))) return hi;
  return AccurateLog(x);
}

// 0 for a y that is not an integer, 1 for an odd and 2 for an even integer.
int IntegerKind(double y) {
  if (__builtin_fabs(y) >= 0x1p53) return 2;
  if (y != __builtin_trunc(y)) return 0;
  return (int64_t(y) & 1) ? 1 : 2;
}

// pow of finite x > 0, x != 1, finite y != 0, as exp(y log x).
template <class A>
double PowPositive(double x, double y) {
  if (y == 1.0) return x;
  if (y == 2.0) return CheckRange(x * x);  // one rounding: correctly rounded
  if (y == 0.5) return __builtin_sqrt(x);
  if (y == -1.0) return CheckRange(1.0 / x);
  double lh, ll;
  LogCore<A>(x, &lh, &ll);
  const double th = y * lh;
  // |y log x - th| < 2^-42 |th|: the thresholds decide safely.
  if (th > 709.79) return Overflow(1.0);
  if (th < -745.14 || th != th) return UnderflowToZero(1.0);
  double ph, pl;
  A::TwoProd(y, lh, &ph, &pl);
  const double tl = pl + y * ll;
  double hi, lo, r;
  int k;
  ExpCore<A>(th, tl, &hi, &lo, &k);
  // The log's relative error becomes an absolute error of y log x, hence a
  // relative error of the result; twice the bound covers the rounding of
  // y * ll and of tl (below 2^-103 |th|).
  const double eps = kExpEps + 2.0 * kLogEps * __builtin_fabs(th);
  if (!FinishScaled(hi, lo, k, RoundingFactor(eps), &r)) {
    r = AccuratePow(x, y);
  }
  return CheckRange(r);
}

template <class A>
double PowImpl(double x, double y) {
  if (y == 0 || x == 1.0) return 1.0;
  if (x != x || y != y) return x + y;
  const double ax = __builtin_fabs(x);
  if (__builtin_isinf(y)) {
    if (ax == 1.0) return 1.0;  // x = -1
    return ((ax < 1.0) == (y > 0)) ? 0.0 : __builtin_inf();
  }
  const int kind = IntegerKind(y);
  const double sign = (__builtin_signbit(x) && kind == 1) ? -1.0 : 1.0;
  if (x == 0) {
    if (y < 0) return Pole(sign);
    return sign * 0.0;
  }
  if (__builtin_isinf(x)) {
    if (y < 0) return sign * 0.0;
    return sign * __builtin_inf();
  }
  if (x < 0 && kind == 0) return Domain(x);
  return sign * PowPositive<A>(ax, y);
}

// The FMA instances, compiled for processors that have the instruction.
__attribute__((target("fma"))) double ExpFma(double x) {
  return ExpImpl<FmaArith>(x);
}
__attribute__((target("fma"))) double LogFma(double x) {
  return LogImpl<FmaArith>(x);
}
__attribute__((target("fma"))) double PowFma(double x, double y) {
  return PowImpl<FmaArith>(x, y);
}

}  // namespace
}  // namespace crmath

// Before the processor model is known (static initialisation of shared
// libraries) __builtin_cpu_supports answers no, which only costs speed.
extern "C" double exp(double x) noexcept {
  if (__builtin_cpu_supports("fma")) return crmath::ExpFma(x);
  return crmath::ExpImpl<crmath::DekkerArith>(x);
}

extern "C" double log(double x) noexcept {
  if (__builtin_cpu_supports("fma")) return crmath::LogFma(x);
  return crmath::LogImpl<crmath::DekkerArith>(x);
}

extern "C" double pow(double x, double y) noexcept {
  if (__builtin_cpu_supports("fma")) return crmath::PowFma(x, y);
  return crmath::PowImpl<crmath::DekkerArith>(x, y);
}
