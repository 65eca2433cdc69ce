// exp, log and pow against MPFR on random arguments over their whole domains:
// every result must be the reference double, bit for bit (NaN for NaN).
#include <gtest/gtest.h>
#include <math.h>

#include <cstdio>
#include <functional>
#include <random>

#include "driver/CrMathCore.h"
#include "tests/crmath/MpfrReference.h"

namespace {

using crmath_test::Bits;
using crmath_test::DoubleRange;
using crmath_test::FromBits;
using crmath_test::Fn;
using crmath_test::Reference;
using crmath_test::SameResult;

struct Args {
  double x, y;
};

// Runs n arguments from `make` through the function and the reference;
// returns the number of differing results, printing the first few.
int CountMismatches(Fn fn, int n, const std::function<Args(std::mt19937_64&)>& make,
                    uint64_t seed) {
  DoubleRange range;
  std::mt19937_64 rng(seed);
  int bad = 0;
  for (int i = 0; i < n; ++i) {
    const Args a = make(rng);
    // The process's function, and the instance without FMA that a processor
    // lacking the instruction runs.
    double got = 0, portable = 0;
    switch (fn) {
      case Fn::kExp: got = exp(a.x); portable = crmath::ExpPortable(a.x); break;
      case Fn::kLog: got = log(a.x); portable = crmath::LogPortable(a.x); break;
      case Fn::kPow:
        got = pow(a.x, a.y);
        portable = crmath::PowPortable(a.x, a.y);
        break;
    }
    const double want = Reference(fn, a.x, a.y);
    if (!SameResult(got, want) || !SameResult(portable, want)) {
      if (++bad <= 5) {
        std::printf("  f(%a, %a) = %a (portable %a), expected %a\n", a.x, a.y,
                    got, portable, want);
      }
    }
  }
  return bad;
}

double Uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// A double of random sign (if asked), significand and exponent in
// [emin, emax): log-uniform magnitudes.
double LogUniform(std::mt19937_64& rng, int emin, int emax, bool anySign) {
  const uint64_t mant = rng() & ((uint64_t{1} << 52) - 1);
  const int e = std::uniform_int_distribution<int>(emin, emax - 1)(rng);
  double v = ldexp(FromBits(0x3ff0000000000000ULL | mant), e);
  if (anySign && (rng() & 1)) v = -v;
  return v;
}

// Any positive double, subnormals included, uniform in its bits.
double AnyPositive(std::mt19937_64& rng) {
  return FromBits(1 + rng() % (0x7ff0000000000000ULL - 1));
}

TEST(CrMathRandomTest, ExpOverItsWholeFiniteRange) {
  // Uniform over the range where exp is neither 0 nor overflowing, a little
  // past both ends: subnormal results and overflow included.
  EXPECT_EQ(0, CountMismatches(Fn::kExp, 500000, [](std::mt19937_64& r) {
    return Args{Uniform(r, -746.0, 710.5), 0};
  }, 1));
}

TEST(CrMathRandomTest, ExpOfSmallAndAnyArguments) {
  EXPECT_EQ(0, CountMismatches(Fn::kExp, 450000, [](std::mt19937_64& r) {
    return Args{LogUniform(r, -70, 10, true), 0};
  }, 2));
  EXPECT_EQ(0, CountMismatches(Fn::kExp, 50000, [](std::mt19937_64& r) {
    return Args{FromBits(r()), 0};
  }, 3));
}

TEST(CrMathRandomTest, LogOverAllPositiveDoubles) {
  EXPECT_EQ(0, CountMismatches(Fn::kLog, 500000, [](std::mt19937_64& r) {
    return Args{AnyPositive(r), 0};
  }, 4));
  EXPECT_EQ(0, CountMismatches(Fn::kLog, 200000, [](std::mt19937_64& r) {
    return Args{Uniform(r, 0.0, 16.0), 0};
  }, 5));
}

TEST(CrMathRandomTest, LogNearOne) {
  // 1 + d with |d| from 2^-45 to 2^-2: the cancellation-prone region (the
  // last few ulps around 1 are in the hard-case table).
  EXPECT_EQ(0, CountMismatches(Fn::kLog, 300000, [](std::mt19937_64& r) {
    const double d = LogUniform(r, -45, -2, true);
    return Args{1.0 + d, 0};
  }, 6));
}

// Any positive x; y chosen so that y log x spans [tlo, thi].
Args PowSpanning(std::mt19937_64& r, double tlo, double thi) {
  const double x = AnyPositive(r);
  const double t = Uniform(r, tlo, thi);
  return Args{x, t / std::log(x)};
}

TEST(CrMathRandomTest, PowWithResultsFromZeroThroughTheSubnormals) {
  EXPECT_EQ(0, CountMismatches(Fn::kPow, 200000, [](std::mt19937_64& r) {
    return PowSpanning(r, -760.0, -20.0);
  }, 7));
}

TEST(CrMathRandomTest, PowWithResultsUpToOverflow) {
  EXPECT_EQ(0, CountMismatches(Fn::kPow, 200000, [](std::mt19937_64& r) {
    return PowSpanning(r, -20.0, 720.0);
  }, 12));
}

TEST(CrMathRandomTest, PowOfTypicalModelArguments) {
  EXPECT_EQ(0, CountMismatches(Fn::kPow, 300000, [](std::mt19937_64& r) {
    return Args{Uniform(r, 0.0, 100.0), Uniform(r, -10.0, 10.0)};
  }, 8));
}

TEST(CrMathRandomTest, PowOfBasesNearOne) {
  // x near 1 with large exponents.
  EXPECT_EQ(0, CountMismatches(Fn::kPow, 100000, [](std::mt19937_64& r) {
    const double x = 1.0 + LogUniform(r, -53, -1, true);
    return Args{x, LogUniform(r, 0, 60, true)};
  }, 9));
}

TEST(CrMathRandomTest, PowOfNegativeBasesAndAnyBits) {
  EXPECT_EQ(0, CountMismatches(Fn::kPow, 150000, [](std::mt19937_64& r) {
    const double y = double(std::uniform_int_distribution<int>(-400, 400)(r));
    return Args{-LogUniform(r, -4, 4, false), y};
  }, 10));
  EXPECT_EQ(0, CountMismatches(Fn::kPow, 50000, [](std::mt19937_64& r) {
    return Args{FromBits(r()), FromBits(r())};
  }, 11));
}

}  // namespace
