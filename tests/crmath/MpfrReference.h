#pragma once
// Reference values for the crmath tests, computed by MPFR independently of
// the accurate phase of the library: 53 bits, round to nearest, with the
// exponent range of a double (emin -1073, emax 1024) and mpfr_subnormalize,
// the recipe MPFR documents for emulating IEEE double arithmetic.
#include <mpfr.h>

#include <cstdint>
#include <cstring>

namespace crmath_test {

enum class Fn { kExp, kLog, kPow };

// Sets the double exponent range for the life of the object.
class DoubleRange {
 public:
  DoubleRange() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
  }
  ~DoubleRange() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }

 private:
  mpfr_exp_t emin_, emax_;
};

// Three numbers of 53 bits, kept for the life of the thread.
struct ReferenceNumbers {
  ReferenceNumbers() { mpfr_inits2(53, x, y, r, (mpfr_ptr)nullptr); }
  ~ReferenceNumbers() { mpfr_clears(x, y, r, (mpfr_ptr)nullptr); }
  mpfr_t x, y, r;
};

// f(x) or pow(x, y) correctly rounded to a double. Needs a DoubleRange alive.
inline double Reference(Fn fn, double x, double y = 0) {
  static thread_local ReferenceNumbers n;
  mpfr_set_d(n.x, x, MPFR_RNDN);
  mpfr_set_d(n.y, y, MPFR_RNDN);
  int t = 0;
  switch (fn) {
    case Fn::kExp: t = mpfr_exp(n.r, n.x, MPFR_RNDN); break;
    case Fn::kLog: t = mpfr_log(n.r, n.x, MPFR_RNDN); break;
    case Fn::kPow: t = mpfr_pow(n.r, n.x, n.y, MPFR_RNDN); break;
  }
  t = mpfr_check_range(n.r, t, MPFR_RNDN);
  mpfr_subnormalize(n.r, t, MPFR_RNDN);
  return mpfr_get_d(n.r, MPFR_RNDN);
}

inline uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

inline double FromBits(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// Equal as results: same bits, or both NaN.
inline bool SameResult(double a, double b) {
  return Bits(a) == Bits(b) || (a != a && b != b);
}

}  // namespace crmath_test
