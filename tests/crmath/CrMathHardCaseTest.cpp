// Hard-to-round arguments: values of the functions that lie extremely close
// to a rounding boundary, where only the accurate phase can decide. The
// table holds worst cases published for double precision (Lefevre and
// Muller), arguments next to 0 and 1 whose results sit just beside a
// midpoint, and powers whose results are exact midpoints (ties to even).
// Each result is compared with MPFR; each case's closeness to the boundary
// is measured, so that an entry that is not actually hard fails; and the
// cases that no fast phase can settle must have reached the accurate phase.
#include <gtest/gtest.h>
#include <math.h>
#include <mpfr.h>

#include "driver/CrMath.h"
#include "driver/CrMathCore.h"
#include "tests/crmath/MpfrReference.h"

namespace {

using crmath_test::DoubleRange;
using crmath_test::Fn;
using crmath_test::Reference;
using crmath_test::SameResult;

// -log2 of the distance, in ulps of the result, from f(x) to the nearest
// midpoint between doubles (boundary of rounding to nearest) or, with
// toRepresentable, to the nearest double (boundary of directed rounding).
// Exact midpoints and exact doubles give 1000.
double BitsPastTheBoundary(Fn fn, double x, double y, bool toRepresentable) {
  mpfr_t mx, my, v, d;
  mpfr_inits2(600, mx, my, v, d, (mpfr_ptr)nullptr);
  mpfr_set_d(mx, x, MPFR_RNDN);
  mpfr_set_d(my, y, MPFR_RNDN);
  switch (fn) {
    case Fn::kExp: mpfr_exp(v, mx, MPFR_RNDN); break;
    case Fn::kLog: mpfr_log(v, mx, MPFR_RNDN); break;
    case Fn::kPow: mpfr_pow(v, mx, my, MPFR_RNDN); break;
  }
  mpfr_abs(v, v, MPFR_RNDN);
  mpfr_exp_t e = mpfr_get_exp(v);  // v in [2^(e-1), 2^e)
  if (e < -1021) e = -1021;        // subnormal: the grid of 2^-1074
  mpfr_mul_2si(v, v, 53 - e, MPFR_RNDN);  // one ulp is now 1
  mpfr_frac(d, v, MPFR_RNDN);
  if (!toRepresentable) mpfr_sub_d(d, d, 0.5, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  if (toRepresentable && mpfr_cmp_d(d, 0.5) > 0) mpfr_ui_sub(d, 1, d, MPFR_RNDN);
  double bits = 1000;
  if (!mpfr_zero_p(d)) {
    mpfr_log2(d, d, MPFR_RNDN);
    bits = -mpfr_get_d(d, MPFR_RNDN);
  }
  mpfr_clears(mx, my, v, d, (mpfr_ptr)nullptr);
  return bits;
}

struct HardCase {
  const char* what;
  Fn fn;
  double x, y;
  bool directed;     // hard for directed rounding rather than to nearest
  double minBits;    // bits past the boundary the entry must have
};

const HardCase kCases[] = {
    // Published worst cases in double precision.
    {"exp worst case (Lefevre-Muller)", Fn::kExp, 0x1.9e9cbbfd6080bp-31, 0, false, 58},
    {"log worst case (Lefevre-Muller), directed", Fn::kLog, 0x1.62a88613629b6p+678, 0,
     true, 64},
    // exp next to 0: 1 + x + x^2/2 with x at the midpoint of 1's ulp.
    {"exp(2^-53)", Fn::kExp, 0x1p-53, 0, false, 53},
    {"exp(-2^-54)", Fn::kExp, -0x1p-54, 0, false, 55},
    {"exp(2^-53 + 2^-105)", Fn::kExp, 0x1.0000000000001p-53, 0, false, 52},
    // The least subnormal result: exp(x) next to 2^-1075 (midpoint to 0).
    {"exp at the subnormal edge", Fn::kExp, -0x1.74910d52d3051p9, 0, false, 44},
    // log next to 1: x - 1 - (x - 1)^2/2 is a dyadic midpoint.
    {"log(1 - 2^-52)", Fn::kLog, 0x1.ffffffffffffep-1, 0, false, 53},
    {"log(1 + 6 2^-52)", Fn::kLog, 0x1.0000000000006p+0, 0, false, 47},
    // Exact midpoints: odd integers of 54 bits, and a subnormal one.
    {"pow(3, 34)", Fn::kPow, 3, 34, false, 1000},
    {"pow(5, 23)", Fn::kPow, 5, 23, false, 1000},
    {"pow(7, 19)", Fn::kPow, 7, 19, false, 1000},
    {"pow(10, 23)", Fn::kPow, 10, 23, false, 1000},
    {"pow((2^18 - 1)^2, 1.5)", Fn::kPow, 68718952449.0, 1.5, false, 1000},
    {"pow(3 2^-215, 5) = 243 2^-1075", Fn::kPow, 0x1.8p-214, 5, false, 1000},
    {"pow(2^-215, 5) = 2^-1075", Fn::kPow, 0x1p-215, 5, false, 1000},
    {"pow(-3, 35)", Fn::kPow, -3, 35, false, 0},
    // Exact results.
    {"pow(9, 1.5)", Fn::kPow, 9, 1.5, true, 1000},
    {"pow(0.25, -1.5)", Fn::kPow, 0.25, -1.5, true, 1000},
    {"pow(10, 22)", Fn::kPow, 10, 22, true, 1000},
    {"pow(3, 33)", Fn::kPow, 3, 33, true, 1000},
};

TEST(CrMathHardCaseTest, HardArgumentsRoundCorrectly) {
  for (const HardCase& c : kCases) {
    double got = 0, portable = 0;
    switch (c.fn) {
      case Fn::kExp: got = exp(c.x); portable = crmath::ExpPortable(c.x); break;
      case Fn::kLog: got = log(c.x); portable = crmath::LogPortable(c.x); break;
      case Fn::kPow:
        got = pow(c.x, c.y);
        portable = crmath::PowPortable(c.x, c.y);
        break;
    }
    double want;
    {
      DoubleRange range;
      want = Reference(c.fn, c.x, c.y);
    }
    EXPECT_TRUE(SameResult(got, want))
        << c.what << ": " << std::hexfloat << got << ", expected " << want;
    EXPECT_TRUE(SameResult(portable, want)) << c.what << " (portable)";
    EXPECT_GE(BitsPastTheBoundary(c.fn, c.x, c.y, c.directed), c.minBits) << c.what;
  }
}

TEST(CrMathHardCaseTest, NearMidpointCasesNeedTheAccuratePhase) {
  // Within 2^-(53 + 50) of a midpoint no fast phase (2^-76 at best) can
  // decide; the rounding test must send them on.
  for (const HardCase& c : kCases) {
    if (c.directed || c.minBits < 50) continue;
    const unsigned long before = CrMathAccuratePhaseCalls();
    switch (c.fn) {
      case Fn::kExp: exp(c.x); break;
      case Fn::kLog: log(c.x); break;
      case Fn::kPow: pow(c.x, c.y); break;
    }
    EXPECT_EQ(CrMathAccuratePhaseCalls(), before + 1) << c.what;
  }
}

TEST(CrMathHardCaseTest, KnownValues) {
  EXPECT_EQ(exp(1.0), 2.718281828459045);
  EXPECT_EQ(log(10.0), 2.302585092994046);
  EXPECT_EQ(crmath_test::Bits(log(1.0)), 0u);  // +0
  EXPECT_EQ(exp(0.0), 1.0);
  EXPECT_EQ(pow(2.0, 10.0), 1024.0);
  EXPECT_EQ(pow(10.0, 23.0), 1e23);                        // the tie goes to even
  EXPECT_EQ(pow(3.0, 34.0), 16677181699666568.0);          // 3^34 = ...569
  EXPECT_EQ(pow(0x1.8p-214, 5.0), 122 * 0x1p-1074);        // 121.5 -> 122
}

}  // namespace

namespace {

TEST(CrMathHardCaseTest, AccuratePhaseIgnoresAndKeepsTheCallersMpfrState) {
  // Another user of MPFR in the thread has narrowed the exponent range and
  // has flags raised: the accurate phase still rounds subnormal and large
  // results right, and leaves that state as it was.
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(-100);
  mpfr_set_emax(100);
  mpfr_clear_flags();
  mpfr_set_divby0();
  const unsigned long before = CrMathAccuratePhaseCalls();
  EXPECT_EQ(pow(0x1.8p-214, 5.0), 122 * 0x1p-1074);
  EXPECT_EQ(pow(3.0, 34.0), 16677181699666568.0);
  EXPECT_EQ(exp(-0x1.74910d52d3051p9), 0x1p-1074);
  EXPECT_EQ(CrMathAccuratePhaseCalls(), before + 3);
  EXPECT_EQ(mpfr_get_emin(), -100);
  EXPECT_EQ(mpfr_get_emax(), 100);
  EXPECT_EQ(mpfr_flags_save(), MPFR_FLAGS_DIVBY0);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  mpfr_clear_flags();
}

}  // namespace
