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

// f(x) or pow(x, y) correctly rounded to a double. Needs a DoubleRange alive.
inline double Reference(Fn fn, double x, double y = 0) {
  mpfr_t mx, my, r;
  mpfr_init2(mx, 53);
  mpfr_init2(my, 53);
  mpfr_init2(r, 53);
  mpfr_set_d(mx, x, MPFR_RNDN);
  mpfr_set_d(my, y, MPFR_RNDN);
  int t = 0;
  switch (fn) {
    case Fn::kExp: t = mpfr_exp(r, mx, MPFR_RNDN); break;
    case Fn::kLog: t = mpfr_log(r, mx, MPFR_RNDN); break;
    case Fn::kPow: t = mpfr_pow(r, mx, my, MPFR_RNDN); break;
  }
  t = mpfr_check_range(r, t, MPFR_RNDN);
  mpfr_subnormalize(r, t, MPFR_RNDN);
  const double d = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clears(mx, my, r, (mpfr_ptr)nullptr);
  return d;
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
