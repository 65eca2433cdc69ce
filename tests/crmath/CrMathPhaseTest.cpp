// The fast phases against their error bounds: the relative error of hi + lo,
// measured with MPFR at 200 bits on random arguments, must stay well inside
// the bound that the rounding test assumes (a bound too small would let the
// test accept wrongly rounded results). Both product arithmetics (FMA and
// Dekker's) must give the same hi and lo.
#include <gtest/gtest.h>
#include <math.h>
#include <mpfr.h>

#include <cstdio>
#include <random>

#include "driver/CrMathCore.h"
#include "tests/crmath/MpfrReference.h"

namespace {

using crmath::DekkerArith;
using crmath::FmaArith;
using crmath_test::FromBits;

enum class Phase {
  kExpQuick, kExpCore,        // exp(x)
  kExpQuickLow, kExpCoreLow,  // exp(x + xl), as pow calls them
  kLogQuick, kLogCore
};

// hi + lo (scaled by 2^k for exp) of one phase.
template <class A>
void Run(Phase phase, double x, double xl, double* hi, double* lo, int* k) {
  *k = 0;
  switch (phase) {
    case Phase::kExpQuick: crmath::ExpQuick<A, false>(x, 0.0, hi, lo, k); break;
    case Phase::kExpCore: crmath::ExpCore<A>(x, 0.0, hi, lo, k); break;
    case Phase::kExpQuickLow: crmath::ExpQuick<A, true>(x, xl, hi, lo, k); break;
    case Phase::kExpCoreLow: crmath::ExpCore<A>(x, xl, hi, lo, k); break;
    case Phase::kLogQuick: crmath::LogQuick<A>(x, hi, lo); break;
    case Phase::kLogCore: crmath::LogCore<A>(x, hi, lo); break;
  }
}

struct Measure {
  double maxErr = 0;       // largest relative error seen
  double undecided = 0;    // fraction the rounding test could not settle
  int arithDiffers = 0;    // arguments where FMA and Dekker results differ
  int denormalised = 0;    // hi + lo with |lo| above half an ulp of hi
};

Measure MeasurePhase(Phase phase, double eps, int n, uint64_t seed) {
  const bool isExp = phase != Phase::kLogQuick && phase != Phase::kLogCore;
  const bool withLow = phase == Phase::kExpQuickLow || phase == Phase::kExpCoreLow;
  std::mt19937_64 rng(seed);
  mpfr_t mx, exact, approx;
  mpfr_inits2(200, mx, exact, approx, (mpfr_ptr)nullptr);
  Measure m;
  int undecided = 0;
  for (int i = 0; i < n; ++i) {
    double x;
    if (isExp) {
      x = std::uniform_real_distribution<double>(-745.0, 709.7)(rng);
      if (i % 4 == 0) x = ldexp(x, -int(rng() % 60));  // small arguments too
    } else if (i % 4 == 0) {
      x = 1.0 + ldexp(std::uniform_real_distribution<double>(-1, 1)(rng),
                      -int(rng() % 50) - 3);  // near 1
    } else {
      x = FromBits(1 + rng() % (0x7ff0000000000000ULL - 1));  // any positive
    }
    // The low part of y log x in pow: up to an ulp of the high part.
    const double xl =
        withLow ? std::uniform_real_distribution<double>(-1, 1)(rng) *
                      ldexp(1.0, ilogb(x) - 52)
                : 0.0;
    double hi = 0, lo = 0, hi2 = 0, lo2 = 0;
    int k = 0, k2 = 0;
    Run<DekkerArith>(phase, x, xl, &hi, &lo, &k);
    Run<FmaArith>(phase, x, xl, &hi2, &lo2, &k2);
    if (hi != hi2 || lo != lo2 || k != k2) ++m.arithDiffers;
    if (hi + lo != hi) ++m.denormalised;
    mpfr_set_d(mx, x, MPFR_RNDN);
    mpfr_add_d(mx, mx, xl, MPFR_RNDN);  // exact at 200 bits
    if (isExp) {
      mpfr_exp(exact, mx, MPFR_RNDN);
      mpfr_div_2si(exact, exact, k, MPFR_RNDN);
    } else {
      mpfr_log(exact, mx, MPFR_RNDN);
    }
    mpfr_set_d(approx, hi, MPFR_RNDN);
    mpfr_add_d(approx, approx, lo, MPFR_RNDN);
    mpfr_sub(approx, approx, exact, MPFR_RNDN);
    mpfr_div(approx, approx, exact, MPFR_RNDN);
    const double err = fabs(mpfr_get_d(approx, MPFR_RNDN));
    if (err > m.maxErr) m.maxErr = err;
    if (!crmath::RoundsSafely(hi, lo, crmath::RoundingFactor(eps))) ++undecided;
  }
  mpfr_clears(mx, exact, approx, (mpfr_ptr)nullptr);
  m.undecided = double(undecided) / n;
  return m;
}

TEST(CrMathPhaseTest, ErrorsStayWithinTheBoundsOfTheRoundingTest) {
  struct Case {
    const char* name;
    Phase phase;
    double eps;
    double maxUndecided;
  } const cases[] = {
      {"exp quick", Phase::kExpQuick, crmath::kExpQuickEps, 0.1},
      {"exp core", Phase::kExpCore, crmath::kExpEps, 1e-4},
      {"exp quick+", Phase::kExpQuickLow, crmath::kExpQuickEps, 0.1},
      {"exp core+", Phase::kExpCoreLow, crmath::kExpEps, 1e-4},
      {"log quick", Phase::kLogQuick, crmath::kLogQuickEps, 0.1},
      // Arguments within 2^-27 of 1 are inherently hard for log: x - 1 -
      // (x - 1)^2/2 is a dyadic number that often lies on a midpoint, and
      // only the cubic term, far below any fast phase, decides.
      {"log core", Phase::kLogCore, crmath::kLogEps, 1e-2},
  };
  for (const Case& c : cases) {
    const Measure m = MeasurePhase(c.phase, c.eps, 100000, 42);
    std::printf("  %-10s max relative error 2^%.2f (bound 2^%.0f), undecided %.2e\n",
                c.name, log2(m.maxErr), log2(c.eps), m.undecided);
    // The derived bounds lie below 0.54 eps (quick exp, nearly attained)
    // and far below it for the others.
    EXPECT_LE(m.maxErr, 0.75 * c.eps) << c.name;
    EXPECT_EQ(m.arithDiffers, 0) << c.name;
    EXPECT_EQ(m.denormalised, 0) << c.name;
    EXPECT_LE(m.undecided, c.maxUndecided) << c.name;
  }
}

}  // namespace

namespace {

// hi = RN(v), lo = RN(v - hi) for v held in `v`.
bool IsDoubleDouble(mpfr_t v, double hi, double lo) {
  mpfr_t t;
  mpfr_init2(t, 400);
  const bool hiOk = mpfr_get_d(v, MPFR_RNDN) == hi;
  mpfr_sub_d(t, v, hi, MPFR_RNDN);
  const bool loOk = mpfr_get_d(t, MPFR_RNDN) == lo;
  mpfr_clear(t);
  return hiOk && loOk;
}

TEST(CrMathPhaseTest, TablesHoldTheirValuesToDoubleDoublePrecision) {
  mpfr_t v, w;
  mpfr_inits2(400, v, w, (mpfr_ptr)nullptr);
  for (int j = 0; j < crmath::kExpTableSize; ++j) {
    mpfr_set_si(w, j, MPFR_RNDN);
    mpfr_div_si(w, w, crmath::kExpTableSize, MPFR_RNDN);
    mpfr_exp2(v, w, MPFR_RNDN);
    EXPECT_TRUE(IsDoubleDouble(v, crmath::kExpTable[j][0], crmath::kExpTable[j][1]))
        << "2^(" << j << "/" << crmath::kExpTableSize << ")";
  }
  const uint64_t step = uint64_t{1} << (52 - crmath::kLogTableBits);
  for (int i = 0; i < crmath::kLogTableSize; ++i) {
    // c is the double nearest 1/midpoint of the interval of z.
    const double zlo = FromBits(crmath::kLogOff + uint64_t(i) * step);
    const double zhi = FromBits(crmath::kLogOff + uint64_t(i + 1) * step);
    mpfr_set_d(v, zlo, MPFR_RNDN);
    mpfr_add_d(v, v, zhi, MPFR_RNDN);
    mpfr_ui_div(v, 2, v, MPFR_RNDN);
    const double c = crmath::kLogTable[i][0];
    EXPECT_EQ(mpfr_get_d(v, MPFR_RNDN), c) << "c of interval " << i;
    // Every z of the interval gives |z c - 1| below 2^-8.95, as the
    // error analysis of the log phases assumes.
    EXPECT_LT(fabs(zlo * c - 1), 0x1.09p-9) << i;  // 2^-8.95
    EXPECT_LT(fabs(zhi * c - 1), 0x1.09p-9) << i;  // 2^-8.95
    mpfr_set_d(w, c, MPFR_RNDN);
    mpfr_log(v, w, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    EXPECT_TRUE(IsDoubleDouble(v, crmath::kLogTable[i][1], crmath::kLogTable[i][2]))
        << "-log(c) of interval " << i;
  }
  mpfr_clears(v, w, (mpfr_ptr)nullptr);
}

}  // namespace
