// pow(x, 1.0 / 6) correctly rounded, for the step-size control of the
// Verner solver, which takes it once a step: on a cheap right-hand side the
// general pow, with its logarithm and exponential in double-double, cost
// about as much as the step's eight evaluations. The result is the same
// double as pow(x, 1.0 / 6) gives, bit for bit, at a fraction of the cost.
//
// The exponent is the double k = 1/6 - d, d = 2^-55 / 3. With x = m 2^(6q+r),
// m in [1, 2), r in 0..5:
//   x^k = 2^q * 2^(r/6) * m^(1/6) * exp(-d ln x).
// m^(1/6) is found in double (a table and a series, to about 2^-47), then
// corrected by one Newton step whose residual t^6 - m is computed exactly
// (error-free products): t + c to about 2^-92. 2^(r/6) is a
// double-double constant. d ln x is below 2^-47, so ln x is needed to a few
// parts in a billion only (error below 2^-30 in ln x, 2^-86 in the result).
// The whole is within 2^-80 of x^k; where that cannot settle the rounding
// (about one argument in 2^27), and for arguments outside the normal range,
// the general pow answers.
#include <math.h>

#include <cstdint>

#include "driver/CrMath.h"
#include "driver/CrMathCore.h"

namespace crmath {
namespace {

constexpr double kSixth = 1.0 / 6;               // 0x1.5555555555555p-3
constexpr double kSixthShortfall = 0x1.5555555555555p-57;  // 1/6 - kSixth
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kEps = 0x1p-80;

// 2^(r/6) as hi, lo.
constexpr double kRootsOfTwo[6][2] = {
    {1.0, 0.0},
    {0x1.1f59ac3c7d6c0p+0, -0x1.4a0f1c3f06a03p-55},
    {0x1.428a2f98d728bp+0, -0x1.ddc22548ea41ep-56},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.965fea53d6e3dp+0, -0x1.f53e999952f09p-54},
    {0x1.c823e074ec129p+0, 0x1.1a8989b3b55eap-54},
};

// Each sixty-fourth of [1, 2): its centre c, 1/c, c^(1/6) and ln c, each
// the correctly rounded double.
struct Centre {
  double c, inverse, root, log;
};
struct CentreTable {
  Centre at[64];
  CentreTable() {
    for (int i = 0; i < 64; ++i) {
      const double c = 1.0 + (i + 0.5) / 64;
      at[i] = {c, 1.0 / c, pow(c, kSixth), log(c)};
    }
  }
};
const CentreTable& Centres() {
  static const CentreTable table;
  return table;
}

// The correctly rounded x^kSixth of a normal x > 0 into *y; false when the
// rounding cannot be settled here.
template <class A>
CRMATH_INLINE bool PowSixthCore(double x, double* y) {
  const uint64_t bits = AsU64(x);
  const int e = static_cast<int>(bits >> 52) - 1023;
  const double m = AsDouble((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
  const int q = (e >= 0 ? e : e - 5) / 6, r = e - 6 * q;

  // m^(1/6) = c^(1/6) (1 + z)^(1/6), c the centre of m's sixty-fourth of
  // [1, 2) and z = m/c - 1, |z| <= 2^-7: the binomial series to z^5, whose
  // next term is below 0.019 z^6 <= 2^-47.7 (z is m - c, exact, times the
  // rounded 1/c: its error moves t by less than 2^-60). 1/(6m), wanted for
  // the correction below, is divided out here, off the chain that leads to
  // the residual.
  const Centre& centre = Centres().at[(AsU64(m) >> 46) & 63];
  const double z = (m - centre.c) * centre.inverse;
  const double inverse6m = 1.0 / (6.0 * m);
  const double t =
      centre.root *
      (1.0 + z * (1.0 / 6 +
                  z * (-5.0 / 72 +
                       z * (55.0 / 1296 + z * (-935.0 / 31104 + z * (4301.0 / 186624))))));
  // t^6 - m exactly enough: t^2 = s + se and s t = c3 + c3e exactly, so
  // t^3 = c3 + u (u = c3e + se t, to 2^-105 t^3); t^6 = c3^2 + 2 c3 u, with
  // c3^2 = v + ve exactly; v - m is exact (v lies within a factor 2 of m).
  double s, se, c3, c3e, v, ve;
  A::TwoProd(t, t, &s, &se);
  A::TwoProd(s, t, &c3, &c3e);
  const double u = c3e + se * t;
  A::TwoProd(c3, c3, &v, &ve);
  const double residual = (v - m) + (ve + 2.0 * c3 * u);
  // Newton's correction: m^(1/6) = t + c, c = -(t^6 - m) / (6 t^5), t^5 = m/t
  // (|c| < 2^-47 t: the rounding of 1/(6m) and of the products moves t + c
  // by less than 2^-98).
  const double c = -residual * t * inverse6m;

  // Times 2^(r/6).
  double ph, pl;
  A::TwoProd(t, kRootsOfTwo[r][0], &ph, &pl);
  pl += t * kRootsOfTwo[r][1] + c * kRootsOfTwo[r][0];

  // Times exp(-d ln x) = 1 - d ln x + (d ln x)^2 / 2, ln x = e ln 2 + ln c +
  // ln(1 + z) (the series to z^3: error below 2^-30).
  const double lnX = e * kLn2 + (centre.log + z * (1.0 + z * (-1.0 / 2 + z * (1.0 / 3))));
  const double dl = kSixthShortfall * lnX;
  pl -= ph * (dl - 0.5 * dl * dl);

  double hi, lo;
  FastTwoSum(ph, pl, &hi, &lo);
  if (!RoundsSafely(hi, lo, RoundingFactor(kEps))) return false;
  *y = hi * AsDouble(static_cast<uint64_t>(q + 1023) << 52);  // exact: the result is normal
  return true;
}

template <class A>
CRMATH_INLINE double PowSixthImpl(double x) {
  double y;
  if (x >= 0x1p-1022 && x <= 0x1.fffffffffffffp1023 && PowSixthCore<A>(x, &y)) return y;
  return pow(x, kSixth);
}

__attribute__((target("fma"))) double PowSixthFma(double x) noexcept {
  return PowSixthImpl<FmaArith>(x);
}

}  // namespace

double PowSixthPortable(double x) noexcept { return PowSixthImpl<DekkerArith>(x); }

}  // namespace crmath

double PowOneSixth(double x) noexcept {
  if (__builtin_cpu_supports("fma")) return crmath::PowSixthFma(x);
  return crmath::PowSixthPortable(x);
}
