// Special functions of the model runtime library: log-gamma, the error
// function, log Phi, Lambert W and small helpers.
#include <cmath>
#include <limits>

#include "mutil/Distributions.h"

namespace {

// Chebyshev coefficients of Gamma(1 + y) - 0.9375 on y in [0, 1], in
// t = 2y - 1 (series c0/2 + sum c_k T_k(t)); reproduced by
// tests/numlib/fixtures/gamma_chebyshev.c in 256-bit arithmetic.
constexpr int kGammaCheb = 22;
constexpr double kGammaChebCoef[kGammaCheb] = {
    0.00857119559098933,
    0.004415381324841007,
    0.05685043681599363,
    -0.0042198353964185602,
    0.0013268081812124603,
    -0.00018930245297988805,
    3.6069253274412453e-05,
    -6.0567619044608639e-06,
    1.0558295463022833e-06,
    -1.8119673655423841e-07,
    3.1177249647153221e-08,
    -5.3542196390196869e-09,
    9.1932755198595892e-10,
    -1.5779412802883398e-10,
    2.7079806229349544e-11,
    -4.6468186538257299e-12,
    7.9733501920074201e-13,
    -1.368078209830916e-13,
    2.3473194865638007e-14,
    -4.0274326149490668e-15,
    6.9100517473721006e-16,
    -1.1855845002219929e-16};

// At this bound x * log(x) is about 1.78e308, just under the largest double, so the asymptotic
// formula at the end of lgamm stays finite for each x it accepts.
constexpr double kLgammMax = 2.5327372760800758e305;
// A finite marker, so a caller cannot detect it with isfinite or isnan. lgamm returns it for NaN,
// zero, negative and too large arguments.
constexpr double kLgammOutside = 1e308;

}  // namespace

// Sums the series by Clenshaw's recurrence, from the highest coefficient down to c0. lgamm passes
// t in [-1, 1); beyond 1.1 in magnitude the result is -1, while NaN passes the range test and
// propagates.
double chebyshev_eval(double t) {
  if (t < -1.1 || t > 1.1) return -1.0;
  const double twot = t * 2;
  double b0 = 0, b1 = 0, b2 = 0;
  for (int i = kGammaCheb - 1; i >= 0; --i) {
    b2 = b1;
    b1 = b0;
    b0 = twot * b1 - b2 + kGammaChebCoef[i];
  }
  // Halving the difference gives c0 its weight of one half, as the coefficient table expects.
  return (b0 - b2) * 0.5;
}

double lgamm(double x) {
  if (!(x > 0) || x > kLgammMax) return kLgammOutside;  // NaN too
  // Gamma is 1 at both points, so the exact zero is returned instead of the rounding residue of
  // the series.
  if (x == 1 || x == 2) return 0;
  if (x <= 10) {
    // Reduces x to Gamma(1 + y) and climbs back with Gamma(z + 1) = z Gamma(z). For x = 3.5, n is
    // 3 and y is 0.5; Gamma(1.5) = 0.886227 times 1.5 and 2.5 gives 3.32335, whose log is 1.2010.
    // For x below 1, n is 0 and one division by x steps down instead.
    const int n = static_cast<int>(x);
    const double y = x - n;
    double value = chebyshev_eval(y * 2 - 1) + 0.9375;  // Gamma(1 + y)
    if (n == 0) {
      value /= x;
    } else {
      for (int i = 1; i <= n - 1; ++i) value *= (y + i);
    }
    return std::log(value);
  }
  if (x <= 50 && x == std::floor(x)) {
    double f = 1;
    // The loop stops before x because Gamma(x) = (x - 1)!: x = 11 gives 10! = 3628800. The largest
    // product, 49!, is far inside the double range.
    for (int i = 2; i < static_cast<int>(x); ++i) f *= i;
    return std::log(f);
  }
  // Stirling's series in 1/x^2. Once x * x overflows, d becomes 0 and only the leading 1/12 term
  // is left, which is ample at that size.
  const double d = 1 / (x * x);
  const double series =
      0.08333333333333333 +
      d * (-0.002777777777777778 +
           d * (0.0007936507936507937 +
                d * (-0.0005952380952380952 +
                     d * (0.0008417508417508418 +
                          d * (-0.001917526917526918 +
                               d * (0.00641025641025641 +
                                    d * (-0.02955065359477124 +
                                         d * (0.1796443723688307 -
                                              d * 1.3924322169059))))))));
  return (x - 0.5) * std::log(x) - x + 0.9189385332046727 + series / x;
}

// Rounds the magnitude to the nearest integer and drops the sign: 2.6 gives 3! = 6, and so does
// -3.
double factorial(double x) {
  const double r = std::fabs(x) + 0.5;
  // 171! already overflows a double: stop there rather than loop on.
  if (!(r < 172)) return std::isnan(r) ? r : HUGE_VAL;
  const int n = static_cast<int>(r);
  double f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// A zero b, negative zero included, counts as positive; a NaN b selects the negative branch.
double fsign(double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }
int imax2(int a, int b) { return a < b ? b : a; }
int imin2(int a, int b) { return a < b ? a : b; }

// Works on |x| with a separate rational approximation per range and restores the sign at the end,
// since erf is odd. Only the first range returns directly, because its form x * ratio already
// carries the sign and keeps relative accuracy near 0.
double erfunc(double x) {
  const double a = std::fabs(x);
  const double b = x * x;
  if (a <= 0.5) {
    const double top =
        1 + 0.128379167095513 +
        b * (0.0479137145607681 +
             b * (0.0323076579225834 +
                  b * (-0.00133733772997339 + b * 7.7105849500132e-5)));
    const double bot =
        1 + b * (0.375795757275549 +
                 b * (0.0538971687740286 + b * 0.00301048631703895));
    return x * (top / bot);
  }
  double r;
  if (a <= 4) {
    const double p =
        300.459261020162 +
        a * (451.918953711873 +
             a * (339.320816734344 +
                  a * (152.98928504694 +
                       a * (43.1622272220567 +
                            a * (7.21175825088309 +
                                 a * (0.564195517478974 -
                                      a * 1.36864857382717e-7))))));
    const double q =
        300.459260956983 +
        a * (790.950925327898 +
             a * (931.35409485061 +
                  a * (638.980264465631 +
                       a * (277.585444743988 +
                            a * (77.0001529352295 +
                                 a * (12.7827273196294 + a))))));
    // The subtracted term is the complement 1 - erf(a), with its factor exp(-x^2) kept outside the
    // fitted ratio.
    r = 0.5 - std::exp(-b) * p / q + 0.5;
  } else if (a < 5.8) {
    const double d = 1 / b;
    const double rr =
        0.282094791773523 +
        d * (4.6580782871847 +
             d * (21.3688200555087 + d * (26.2370141675169 + d * 2.10144126479064)));
    const double ss =
        1 + d * (18.0124575948747 +
                 d * (99.0191814623914 + d * (187.11481179959 + d * 94.153775055546)));
    const double t = (0.564189583547756 - rr / (ss * b)) / a;
    r = 0.5 - std::exp(-b) * t + 0.5;
  } else {
    if (std::isnan(x)) return x;
    // Stays just below 1, so (erfunc + 1) / 2 in phi lies strictly between 0 and 1 even for
    // infinite x.
    r = 0.9999999999999998;
  }
  return x < 0 ? -r : r;
}

// Near the centre the probability is formed directly and then logged. Further out, r is the tail
// probability without its factor exp(-y^2/2), so that the exponent can be added in log space. At x
// = -40 the probability itself underflows to 0, yet the result is about -804.6.
double lpnorm(double x) {
  if (std::isnan(x)) return x;
  const double y = std::fabs(x);
  constexpr double kSqrt32 = 5.656854249492381;
  constexpr double kOneOverSqrt2Pi = 0.3989422804014327;
  if (y <= 0.67448975) {
    const double z = y > 1.1102230246251565e-16 ? x * x : 0.0;  // 2^-53
    const double num =
        18154.98125334356 +
        z * (1067.6894854603709 +
             z * (161.02823106855587 +
                  z * (2.2352520354606837 + z * 0.06568233791820745)));
    const double den =
        45507.78933502673 +
        z * (10260.932208618979 +
             z * (976.0985517377767 + z * (47.202581904688245 + z)));
    return std::log(0.5 + x * num / den);
  }
  double r;
  if (y <= kSqrt32) {
    const double p =
        9842.714838383978 +
        y * (11602.65143764735 +
             y * (6848.190450536283 +
                  y * (2494.5375852903726 +
                       y * (597.2702763948002 +
                            y * (93.50665613217785 +
                                 y * (8.883149794388377 +
                                      y * (0.39894151208813466 +
                                           y * 1.0765576773720192e-8)))))));
    const double q =
        19685.429676859992 +
        y * (38912.00328609327 +
             y * (34900.95272114598 +
                  y * (18615.571640885097 +
                       y * (6485.558298266761 +
                            y * (1519.3775994075547 +
                                 y * (235.387901782625 +
                                      y * (22.266688044328117 + y)))))));
    r = p / q;
  } else if (y < 1e170) {
    const double z = 1 / (x * x);
    const double p =
        2.9112874951168793e-5 +
        z * (0.0014216191932278934 +
             z * (0.022235277870649807 +
                  z * (0.12740116116024736 +
                       z * (0.215898534057957 + z * 0.023073441764940174))));
    const double q =
        7.297515550839662e-5 +
        z * (0.0037823963320275824 +
             z * (0.06598813786892856 +
                  z * (0.4682382124808651 + z * (1.284260096144911 + z))));
    r = (kOneOverSqrt2Pi - z * p / q) / y;
  } else {
    return x > 0 ? 0.0 : -HUGE_VAL;
  }
  // Tail probability r * exp(-y^2/2), with y^2 split so that the
  // exponential loses no accuracy.
  const double s = std::trunc(y * 16) / 16;
  // Equals y^2 - s^2 without subtracting two rounded squares. For y = 1.3, s is 1.25 and del is
  // 0.05 * 2.55 = 0.1275; with s^2 = 1.5625 this restores 1.69.
  const double del = (y - s) * (y + s);
  // log1p keeps a tiny upper tail: a tail of 1e-20 gives -1e-20, where log(1 - tail) would give 0.
  if (x > 0) return std::log1p(-std::exp(-s * s * 0.5) * std::exp(-del * 0.5) * r);
  return std::log(r) - s * s * 0.5 - del * 0.5;
}

// Principal branch, the w >= -1 that solves w * exp(w) = x. Below -1/e there is no real solution,
// and the square root of the negative q makes the result NaN.
double lambertw(double x) {
  if (x == 0) return 0;
  constexpr double kInvE = 0.36787944117144233;
  // Within 1e-4 of the branch point -1/e a series in sqrt(x + 1/e) replaces the iteration, whose
  // divisor w + 1 tends to 0 there.
  if (x < -0.36777944117144235) {
    const double q = x + kInvE;
    const double p = std::sqrt(q);
    return -1 + 2.331643981597124 * p - 1.8121878856393634 * q +
           1.9366311144923598 * p * q - 2.3535512018816145 * q * q +
           3.0668589010506317 * p * q * q - 4.175335600258177 * q * q * q +
           5.858023729874774 * p * q * q * q - 8.401032217523978 * q * q * q * q;
  }
  double w;
  if (x < 1) {
    const double s = std::sqrt(2 * (2.718281828459045 * x + 1));
    w = ((0.1527777777777778 * s - 1.0 / 3) * s + 1) * s - 1;
  } else {
    w = std::log(x);
    // Refines the guess to log x - log log x: x = 10 starts at 1.469 against a root of 1.746. The
    // correction is held back to x > 3 because log(w) diverges as x approaches 1.
    if (x > 3) w -= std::log(w);
  }
  // Halley's iteration, which also uses the second derivative and so needs few steps from these
  // starting guesses.
  for (int i = 0; i < 10; ++i) {
    const double ew = std::exp(w);
    const double f = w * ew - x;
    const double step = f / (ew * (w + 1) - (w + 2) * f / (2 * (w + 1)));
    w -= step;
    if (std::fabs(step) < 4e-16 * (1 + std::fabs(w))) return w;
  }
  // Reached when ten steps have not met the tolerance. A NaN argument ends here too, since its
  // comparisons are all false, and so yields 0.
  return 0;
}
