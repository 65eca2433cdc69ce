// Special operands of exp, log and pow (C99 Annex F) and the errno that
// callers of the platform library rely on: ERANGE for overflow, underflow to
// zero and poles, EDOM outside the domain, nothing for subnormal results.
// Each case is checked against its expected value and errno, and against
// the platform library itself, reached past our definitions with
// dlsym(RTLD_NEXT).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>

#include <cerrno>
#include <cfenv>
#include <cstdio>

#include "tests/crmath/MpfrReference.h"

namespace {

using crmath_test::SameResult;

const double kInf = __builtin_inf();
const double kNaN = __builtin_nan("");

struct Case {
  double x, y;
  double want;
  int err;
};

// The exception flags of Annex F (inexact aside, which only says that a
// result was rounded).
constexpr int kFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW;

template <class Ours, class Platform>
void Check(const char* name, const Case& c, Ours ours, Platform platform) {
  errno = 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  const double got = ours(c);
  const int gotErr = errno;
  const int gotFlags = std::fetestexcept(kFlags);
  errno = 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  const double lib = platform(c);
  const int libErr = errno;
  const int libFlags = std::fetestexcept(kFlags);
  EXPECT_EQ(gotFlags, libFlags) << name << "(" << std::hexfloat << c.x << ", " << c.y
                                << "): exception flags";
  EXPECT_TRUE(SameResult(got, c.want))
      << name << "(" << std::hexfloat << c.x << ", " << c.y << ") = " << got
      << ", expected " << c.want;
  EXPECT_EQ(gotErr, c.err) << name << "(" << std::hexfloat << c.x << ", " << c.y << ")";
  // The platform agrees on these operands (it is not correctly rounded in
  // general, but it is on special values).
  EXPECT_TRUE(SameResult(got, lib)) << name << "(" << std::hexfloat << c.x << ", " << c.y
                                    << "): platform gives " << lib;
  EXPECT_EQ(gotErr, libErr) << name << "(" << std::hexfloat << c.x << ", " << c.y
                            << "): platform errno";
}

using Fn1 = double (*)(double);
using Fn2 = double (*)(double, double);

Fn1 PlatformFn1(const char* name) {
  return reinterpret_cast<Fn1>(dlsym(RTLD_NEXT, name));
}

TEST(CrMathSpecialTest, ExpSpecialValuesAndRangeErrors) {
  const Case cases[] = {
      {0.0, 0, 1.0, 0},
      {-0.0, 0, 1.0, 0},
      {kInf, 0, kInf, 0},
      {-kInf, 0, 0.0, 0},
      {kNaN, 0, kNaN, 0},
      {0x1p-1074, 0, 1.0, 0},
      {-0x1p-1074, 0, 1.0, 0},
      {1.0, 0, 2.718281828459045, 0},
      {0x1.62e42fefa39efp+9, 0, 0x1.fffffffffff2ap+1023, 0},  // log(DBL_MAX)
      {709.79, 0, kInf, ERANGE},                  // overflow inside the range test
      {710.0, 0, kInf, ERANGE},
      {1e300, 0, kInf, ERANGE},
      {-740.0, 0, 0x0.0000000000055p-1022, 0},    // subnormal: no errno
      {-0x1.74910d52d3051p9, 0, 0x1p-1074, 0},    // rounds up to the least subnormal
      {-0x1.74910d52d3052p9, 0, 0.0, ERANGE},     // rounds down to zero
      {-746.0, 0, 0.0, ERANGE},
      {-1e300, 0, 0.0, ERANGE},
  };
  const Fn1 lib = PlatformFn1("exp");
  ASSERT_NE(lib, nullptr);
  for (const Case& c : cases) {
    Check("exp", c, [](const Case& k) { return exp(k.x); },
          [lib](const Case& k) { return lib(k.x); });
  }
}

TEST(CrMathSpecialTest, LogSpecialValuesAndDomainErrors) {
  const Case cases[] = {
      {1.0, 0, 0.0, 0},          // +0 exactly
      {0.0, 0, -kInf, ERANGE},   // pole
      {-0.0, 0, -kInf, ERANGE},
      {-1.0, 0, -kNaN, EDOM},
      {-0x1p-1074, 0, -kNaN, EDOM},
      {-kInf, 0, -kNaN, EDOM},
      {kInf, 0, kInf, 0},
      {kNaN, 0, kNaN, 0},
      {10.0, 0, 2.302585092994046, 0},
      {0x1p-1074, 0, -0x1.74385446d71c3p+9, 0},   // least subnormal
      {0x1.fffffffffffffp+1023, 0, 0x1.62e42fefa39efp+9, 0},
  };
  const Fn1 lib = PlatformFn1("log");
  ASSERT_NE(lib, nullptr);
  for (const Case& c : cases) {
    Check("log", c, [](const Case& k) { return log(k.x); },
          [lib](const Case& k) { return lib(k.x); });
  }
}

TEST(CrMathSpecialTest, PowSpecialValuesAndErrors) {
  const Case cases[] = {
      // y = ±0 and x = 1 give 1 whatever the other operand, NaN included.
      {kNaN, 0.0, 1.0, 0},
      {kNaN, -0.0, 1.0, 0},
      {1.0, kNaN, 1.0, 0},
      {1.0, -kInf, 1.0, 0},
      {kNaN, 1.0, kNaN, 0},
      {2.0, kNaN, kNaN, 0},
      // Zero base.
      {0.0, -1.0, kInf, ERANGE},
      {-0.0, -1.0, -kInf, ERANGE},
      {-0.0, -3.0, -kInf, ERANGE},
      {-0.0, -4.0, kInf, ERANGE},
      {0.0, -0.5, kInf, ERANGE},
      {-0.0, -0.5, kInf, ERANGE},
      {0.0, -kInf, kInf, 0},
      {-0.0, -kInf, kInf, 0},
      {-0.0, 3.0, -0.0, 0},
      {-0.0, 4.0, 0.0, 0},
      {-0.0, 0.5, 0.0, 0},
      {0.0, kInf, 0.0, 0},
      // Infinite exponent.
      {-1.0, kInf, 1.0, 0},
      {-1.0, -kInf, 1.0, 0},
      {0.5, kInf, 0.0, 0},
      {0.5, -kInf, kInf, 0},
      {-0.5, kInf, 0.0, 0},
      {2.0, kInf, kInf, 0},
      {-2.0, -kInf, 0.0, 0},
      // Infinite base.
      {kInf, -1.0, 0.0, 0},
      {kInf, 0.5, kInf, 0},
      {-kInf, 3.0, -kInf, 0},
      {-kInf, 4.0, kInf, 0},
      {-kInf, 0.5, kInf, 0},
      {-kInf, -3.0, -0.0, 0},
      {-kInf, -4.0, 0.0, 0},
      {-kInf, -0.5, 0.0, 0},
      // Negative base: integer exponents only.
      {-1.0, 0.5, -kNaN, EDOM},
      {-2.0, 1e-300, -kNaN, EDOM},
      {-2.0, 3.0, -8.0, 0},
      {-2.0, -3.0, -0.125, 0},
      {-2.0, 0x1p53, kInf, ERANGE},          // even: every y >= 2^53 is
      {-0.5, 0x1p53 + 2, 0.0, ERANGE},
      {-3.0, 33.0, -5559060566555523.0, 0},  // exact
      // Overflow and underflow, both signs.
      {10.0, 400.0, kInf, ERANGE},
      {-10.0, 401.0, -kInf, ERANGE},
      {10.0, -400.0, 0.0, ERANGE},
      {-10.0, -401.0, -0.0, ERANGE},
      {2.0, 1024.0, kInf, ERANGE},
      {2.0, 1023.0, 0x1p1023, 0},
      {2.0, -1074.0, 0x1p-1074, 0},
      {2.0, -1075.0, 0.0, ERANGE},           // midpoint 2^-1075 rounds to even 0
      {0x1p-1074, 0.5, 0x1p-537, 0},
      {0x1p-1074, 2.0, 0.0, ERANGE},         // x*x underflows
      {0x1p600, 2.0, kInf, ERANGE},
      {0x1p-1074, -1.0, kInf, ERANGE},
      // The cases computed by one correctly rounded operation.
      {3.0, 1.0, 3.0, 0},
      {3.0, 2.0, 9.0, 0},
      {2.0, 0.5, 1.4142135623730951, 0},
      {4.0, -1.0, 0.25, 0},
      {2.0, 10.0, 1024.0, 0},
  };
  const Fn2 lib = reinterpret_cast<Fn2>(dlsym(RTLD_NEXT, "pow"));
  ASSERT_NE(lib, nullptr);
  for (const Case& c : cases) {
    Check("pow", c, [](const Case& k) { return pow(k.x, k.y); },
          [lib](const Case& k) { return lib(k.x, k.y); });
  }
}

}  // namespace

namespace {

TEST(CrMathSpecialTest, SuccessfulCallsLeaveErrnoAlone) {
  // Including calls that run the accurate phase (MPFR, which allocates) and
  // subnormal results, which are not range errors.
  errno = EINTR;
  volatile double r = exp(0x1p-53) + exp(-740.0) + exp(3.5) + log(0x1.ffffffffffffep-1) +
                      log(0x1p-1074) + pow(3.0, 34.0) + pow(0x1.8p-214, 5.0) +
                      pow(2.5, -0.75);
  (void)r;
  EXPECT_EQ(errno, EINTR);
}

}  // namespace
