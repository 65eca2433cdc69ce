// Accurate phase of the correctly rounded exp, log and pow: MPFR computes
// the value correctly rounded at the precision asked for (it raises its own
// working precision until the rounding is certain, exact and midpoint cases
// included). The exponent range of MPFR is left alone: results that fall
// below 2^-1022 are recomputed at the precision that the subnormal grid
// leaves them, so that they are rounded once, on that grid.
//
// MPFR is built thread-safe on this platform (its caches, exponent range and
// flags are thread-local), and every number here lives on the stack of the
// call (but for one short-lived subnormal recomputation).
#include <mpfr.h>

#include <cerrno>

#include "driver/CrMath.h"
#include "driver/CrMathCore.h"

namespace {

thread_local unsigned long g_accurateCalls = 0;

// MPFR's exponent range and flags are state of the calling thread that
// another user of MPFR in the process may have set: the accurate phase works
// in the widest range and leaves the range, the flags and errno as it found
// them.
class MpfrScope {
 public:
  MpfrScope()
      : emin_(mpfr_get_emin()),
        emax_(mpfr_get_emax()),
        flags_(mpfr_flags_save()),
        errno_(errno) {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    ++g_accurateCalls;
  }
  ~MpfrScope() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
    mpfr_flags_restore(flags_, MPFR_FLAGS_ALL);
    errno = errno_;
  }
  MpfrScope(const MpfrScope&) = delete;
  MpfrScope& operator=(const MpfrScope&) = delete;

 private:
  mpfr_exp_t emin_, emax_;
  mpfr_flags_t flags_;
  int errno_;
};

// Rounds the positive value that `eval(out)` computes (correctly rounded to
// the precision of `out`, to nearest; returns MPFR's ternary value) to the
// nearest double, subnormals included, overflow to +inf.
template <class Eval>
double RoundPositive(Eval eval) {
  MPFR_DECL_INIT(y, 53);
  const int ternary = eval(y);
  const mpfr_exp_t e = mpfr_get_exp(y);  // y in [2^(e-1), 2^e)
  if (e >= -1021) {
    // y >= 2^-1022: normal, or the exact value rounds up to 2^-1022 on both
    // grids; mpfr_get_d is exact here, and gives +inf above the range.
    return mpfr_get_d(y, MPFR_RNDN);
  }
  if (e >= -1073) {
    // The subnormal binade [2^(e-1), 2^e) holds 1074 + e bits. If the exact
    // value lies in the binade below and rounded up to 2^(e-1), it rounds up
    // to 2^(e-1) at this precision too.
    mpfr_t z;
    mpfr_init2(z, mpfr_prec_t(1074 + e));
    eval(z);
    const double d = mpfr_get_d(z, MPFR_RNDN);  // on the grid: exact
    mpfr_clear(z);
    return d;
  }
  if (e == -1073 - 1) {
    // y in [2^-1075, 2^-1074): the result is 0 or 2^-1074; 2^-1075 itself is
    // the midpoint and rounds to the even 0.
    const int cmp = mpfr_cmp_ui_2exp(y, 1, -1075);
    if (cmp > 0 || (cmp == 0 && ternary < 0)) {
      return 0x1p-1074;
    }
    return 0.0;
  }
  return 0.0;
}

}  // namespace

unsigned long CrMathAccuratePhaseCalls() { return g_accurateCalls; }

namespace crmath {

double AccurateExp(double x) {
  MpfrScope scope;
  MPFR_DECL_INIT(mx, 53);
  mpfr_set_d(mx, x, MPFR_RNDN);
  return RoundPositive([&](mpfr_ptr out) { return mpfr_exp(out, mx, MPFR_RNDN); });
}

double AccurateLog(double x) {
  MpfrScope scope;
  MPFR_DECL_INIT(mx, 53);
  MPFR_DECL_INIT(y, 53);
  mpfr_set_d(mx, x, MPFR_RNDN);
  mpfr_log(y, mx, MPFR_RNDN);
  return mpfr_get_d(y, MPFR_RNDN);  // |log x| in [2^-54, 745]
}

double AccuratePow(double x, double y) {
  MpfrScope scope;
  MPFR_DECL_INIT(mx, 53);
  MPFR_DECL_INIT(my, 53);
  mpfr_set_d(mx, x, MPFR_RNDN);
  mpfr_set_d(my, y, MPFR_RNDN);
  return RoundPositive([&](mpfr_ptr out) { return mpfr_pow(out, mx, my, MPFR_RNDN); });
}

}  // namespace crmath
