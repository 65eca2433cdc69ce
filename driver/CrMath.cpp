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
// the quick phase (driver/CrMathCore.h) and its rounding test; when the test
// cannot settle the rounding (a few percent of the arguments), the precise
// fast phase and its test; and only when that fails too (about one argument
// in a million, and exact midpoints), the accurate phase in MPFR. errno is
// set like the platform library does: ERANGE for overflow, for underflow to
// zero and for poles; EDOM outside the domain; never for a subnormal result.
//
// The fast phases run with the FMA instruction where the processor has it;
// both instances compute the same error-free products and are correctly
// rounded anyway, so results do not depend on the processor.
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
CRMATH_INLINE double ExpImpl(double x) {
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
  ExpQuick<A, false>(x, 0.0, &hi, &lo, &k);
  if (!FinishScaled(hi, lo, k, RoundingFactor(kExpQuickEps), &r)) {
    ExpCore<A>(x, 0.0, &hi, &lo, &k);
    if (!FinishScaled(hi, lo, k, RoundingFactor(kExpEps), &r)) {
      r = AccurateExp(x);
    }
  }
  return (x > 700 || x < -700) ? CheckRange(r) : r;
}

// log.
template <class A>
CRMATH_INLINE double LogImpl(double x) {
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
  LogQuick<A>(x, &hi, &lo);
  if (RoundsSafely(hi, lo, RoundingFactor(kLogQuickEps))) return hi;
  LogCore<A>(x, &hi, &lo);
  if (RoundsSafely(hi, lo, RoundingFactor(kLogEps))) return hi;
  return AccurateLog(x);
}

// 0 for a y that is not an integer, 1 for an odd and 2 for an even integer.
CRMATH_INLINE int IntegerKind(double y) {
  if (__builtin_fabs(y) >= 0x1p53) return 2;
  if (y != __builtin_trunc(y)) return 0;
  return (int64_t(y) & 1) ? 1 : 2;
}

// pow of finite x > 0, x != 1, finite y != 0, as exp(y log x).
template <class A>
CRMATH_INLINE double PowPositive(double x, double y) {
  if (y == 1.0) return x;
  if (y == 2.0) return CheckRange(x * x);  // one rounding: correctly rounded
  if (y == 0.5) return __builtin_sqrt(x);
  if (y == -1.0) return CheckRange(1.0 / x);
  // |log x| < (|e| + 1) ln2 with e the binary exponent of x. When |y log x|
  // may exceed about 90 the quick log's error, scaled by y, would leave too
  // many roundings undecided: the precise log is taken at once.
  const int e = int((AsU64(x) >> 52) & 0x7ff) - 1023;
  const bool preciseLog = __builtin_fabs(y) * double((e < 0 ? -e : e) + 1) > 128.0;
  double lh, ll;
  if (preciseLog) {
    LogCore<A>(x, &lh, &ll);
  } else {
    LogQuick<A>(x, &lh, &ll);
  }
  const double th = y * lh;
  // |y log x - th| < 2^-42 |th|: the thresholds decide safely.
  if (th > 709.79) return Overflow(1.0);
  if (th < -745.14 || th != th) return UnderflowToZero(1.0);
  double ph, tl;
  A::TwoProd(y, lh, &ph, &tl);
  tl += y * ll;
  // The log's relative error becomes an absolute error of y log x, hence a
  // relative error of the result; twice the bound covers the rounding of
  // y * ll and of tl (below 2^-103 |th|).
  const double logErr =
      2.0 * (preciseLog ? kLogEps : kLogQuickEps) * __builtin_fabs(th);
  double hi, lo, r;
  int k;
  ExpQuick<A, true>(th, tl, &hi, &lo, &k);
  if (FinishScaled(hi, lo, k, RoundingFactor(kExpQuickEps + logErr), &r)) {
    return CheckRange(r);
  }
  if (!preciseLog) {
    LogCore<A>(x, &lh, &ll);
    A::TwoProd(y, lh, &ph, &tl);
    tl += y * ll;
  }
  ExpCore<A>(ph, tl, &hi, &lo, &k);
  if (!FinishScaled(hi, lo, k,
                    RoundingFactor(kExpEps + 2.0 * kLogEps * __builtin_fabs(th)), &r)) {
    r = AccuratePow(x, y);
  }
  return CheckRange(r);
}

template <class A>
CRMATH_INLINE double PowImpl(double x, double y) {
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
__attribute__((target("fma"))) double ExpFma(double x) noexcept {
  return ExpImpl<FmaArith>(x);
}
__attribute__((target("fma"))) double LogFma(double x) noexcept {
  return LogImpl<FmaArith>(x);
}
__attribute__((target("fma"))) double PowFma(double x, double y) noexcept {
  return PowImpl<FmaArith>(x, y);
}

}  // namespace

double ExpPortable(double x) noexcept { return ExpImpl<DekkerArith>(x); }
double LogPortable(double x) noexcept { return LogImpl<DekkerArith>(x); }
double PowPortable(double x, double y) noexcept { return PowImpl<DekkerArith>(x, y); }

}  // namespace crmath

// The instance for this processor is chosen at each call, by one test of a
// word that the compiler's runtime fills in at start-up. (An indirect
// function resolved by the dynamic linker would save that test, but it
// cannot be bound immediately: libraries that the executable loads call
// these names, and immediate binding, as with LD_BIND_NOW, refuses an
// indirect function of the executable referenced from a library.) Before the
// word is filled in, during the start-up of shared libraries, the test says
// no and the portable instance answers: the same results, only slower.
extern "C" double exp(double x) noexcept {
  if (__builtin_cpu_supports("fma")) return crmath::ExpFma(x);
  return crmath::ExpPortable(x);
}

extern "C" double log(double x) noexcept {
  if (__builtin_cpu_supports("fma")) return crmath::LogFma(x);
  return crmath::LogPortable(x);
}

extern "C" double pow(double x, double y) noexcept {
  if (__builtin_cpu_supports("fma")) return crmath::PowFma(x, y);
  return crmath::PowPortable(x, y);
}
