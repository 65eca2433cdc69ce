// pow(x, 1.0 / 6) of the ODE step control against MPFR and against the
// process's pow: the same double, bit for bit, for every argument, by both
// instances (with and without FMA).
#include <gtest/gtest.h>
#include <math.h>

#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "driver/CrMath.h"
#include "tests/crmath/MpfrReference.h"

namespace {

using crmath_test::DoubleRange;
using crmath_test::FromBits;
using crmath_test::Fn;
using crmath_test::Reference;
using crmath_test::SameResult;

constexpr double kSixth = 1.0 / 6;

// The number of arguments whose results differ from MPFR's or from pow's,
// the first few printed.
int Mismatches(const std::vector<double>& xs) {
  DoubleRange range;
  int bad = 0;
  for (double x : xs) {
    const double got = PowOneSixth(x), portable = crmath::PowSixthPortable(x);
    const double want = Reference(Fn::kPow, x, kSixth), general = pow(x, kSixth);
    if (SameResult(got, want) && SameResult(portable, want) && SameResult(general, want)) continue;
    if (++bad <= 5)
      std::printf("  x = %a: %a (portable %a), pow %a, expected %a\n", x, got, portable, general,
                  want);
  }
  return bad;
}

TEST(CrMathPowSixth, RandomArgumentsOverTheWholeRange) {
  std::mt19937_64 rng(20261217);
  std::vector<double> xs;
  // Every positive double, uniform in its bits (subnormals included), and
  // log-uniform over what the step control meets: a tolerance over an error
  // estimate, from far below 1 up to about 120.
  for (int i = 0; i < 200000; ++i) xs.push_back(FromBits(1 + rng() % (0x7ff0000000000000ULL - 1)));
  for (int i = 0; i < 300000; ++i)
    xs.push_back(std::pow(10.0, std::uniform_real_distribution<double>(-30, 2.1)(rng)));
  EXPECT_EQ(Mismatches(xs), 0);
}

TEST(CrMathPowSixth, StructuredAndSpecialArguments) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> xs = {0.0,  -0.0, -1.0, inf,   -inf, std::nan(""), 1.0, 64.0, 0x1p-1074,
                            0x1p-1022, 0x1.fffffffffffffp-1023, 0x1.fffffffffffffp1023, 1e-6,
                            120.42729108217095};
  // Powers of two (every residue of the exponent mod 6), their neighbours,
  // and the neighbours of 1 and of sixth powers of small integers.
  for (int e = -1022; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    xs.insert(xs.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, inf)});
  }
  for (int k = 1; k <= 2000; ++k) {
    const double v = std::pow(static_cast<double>(k), 6.0);
    double lo = v, hi = v;
    for (int j = 0; j < 3; ++j) {
      xs.push_back(lo);
      xs.push_back(hi);
      lo = std::nextafter(lo, 0.0);
      hi = std::nextafter(hi, inf);
    }
  }
  double below = 1.0, above = 1.0;
  for (int j = 0; j < 2000; ++j) {
    below = std::nextafter(below, 0.0);
    above = std::nextafter(above, inf);
    xs.push_back(below);
    xs.push_back(above);
  }
  EXPECT_EQ(Mismatches(xs), 0);
}

}  // namespace
