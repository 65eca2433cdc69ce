// Machine constants and the gamma-function family of the cumulative
// distribution library: spmpar, ipmpar, exparg, gamln, gamln1, gam1, gamma,
// rexp, rlog, erf and erfc1, with the published rational approximations.
#include <cmath>

#include "engine/DistributionFunctions.h"

namespace dcdflib {

// Supplies machine limits and accurate kernels for the gamma and error functions. Several kernels
// return a difference such as e^x - 1 or 1 / Gamma(1 + a) - 1, so that callers keep digits that a
// plain subtraction would lose. gamln builds on gamln1 by shifting its argument, gamma checks for
// overflow with spmpar and exparg, and erf and erfc1 share three rational approximations that
// divide the axis by |x|. The functions keep no changing state, so they can be called in any
// order.
double spmpar(int* i) {
  // Powers of 2 formed with pow are exact.
  if (*i <= 1) return std::pow(2.0, -52.0);
  if (*i == 2) return std::pow(2.0, -1022.0);
  // The largest finite double; the first factor stays below 2, so the product does not overflow.
  return (2.0 - std::pow(2.0, -52.0)) * std::pow(2.0, 1023.0);
}

// The index counts from 1, and one outside 1 to 10 returns 0 instead of reading beyond the table.
int ipmpar(int* i) {
  static const int table[10] = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
  if (*i < 1 || *i > 10) return 0;
  return table[*i - 1];
}

// gamma passes 0 to compare a logarithm with the upper limit; erfc1 passes 1 and negates the lower
// limit to bound x * x.
double exparg(int* l) {
  // ln(largest double) and ln(2^-1022): the arguments of exp that neither
  // overflow nor underflow to 0.
  return *l == 0 ? 709.7756150662599 : -708.3893345680835;
}

// Returns ln Gamma(1 + a). gamln keeps the argument between about -0.2 and 1.25. The result is a
// multiple of a below 0.6 and of a - 1 above, so the zeros at a = 0 and a = 1 come out exactly and
// values near them keep their relative accuracy.
double gamln1(double* a) {
  static const double p0 = .577215664901533e+00, p1 = .844203922187225e+00,
                      p2 = -.168860593646662e+00, p3 = -.780427615533591e+00,
                      p4 = -.402055799310489e+00, p5 = -.673562214325671e-01,
                      p6 = -.271935708322958e-02;
  static const double q1 = .288743195473681e+01, q2 = .312755088914843e+01,
                      q3 = .156875193295039e+01, q4 = .361951990101499e+00,
                      q5 = .325038868253937e-01, q6 = .667465618796164e-03;
  static const double r0 = .422784335098467e+00, r1 = .848044614534529e+00,
                      r2 = .565221050691933e+00, r3 = .156513060486551e+00,
                      r4 = .170502484022650e-01, r5 = .497958207639485e-03;
  static const double s1 = .124313399877507e+01, s2 = .548042109832463e+00,
                      s3 = .101552187439830e+00, s4 = .713309612391000e-02,
                      s5 = .116165475989616e-03;
  const double aa = *a;
  if (aa < 0.6) {
    const double w = ((((((p6 * aa + p5) * aa + p4) * aa + p3) * aa + p2) * aa + p1) * aa + p0) /
                     ((((((q6 * aa + q5) * aa + q4) * aa + q3) * aa + q2) * aa + q1) * aa + 1.0);
    return -(aa * w);
  }
  const double x = aa - 0.5 - 0.5;
  const double w = (((((r5 * x + r4) * x + r3) * x + r2) * x + r1) * x + r0) /
                   (((((s5 * x + s4) * x + s3) * x + s2) * x + s1) * x + 1.0);
  return x * w;
}

double gamln(double* a) {
  static const double c0 = .833333333333333e-01, c1 = -.277777777760991e-02,
                      c2 = .793650666825390e-03, c3 = -.595202931351870e-03,
                      c4 = .837308034031215e-03, c5 = -.165322962780713e-02;
  static const double d = .418938533204673e0;
  const double aa = *a;
  // Uses Gamma(a) = Gamma(1 + a) / a, so aa must be positive for the logarithm.
  if (aa <= 0.8) return gamln1(a) - std::log(aa);
  if (aa <= 2.25) {
    double t = aa - 0.5 - 0.5;
    return gamln1(&t);
  }
  if (aa < 10.0) {
    // Steps the argument down into 1.25 to 2.25 and collects the factors in w. For aa = 5, n is 3,
    // w becomes 4 * 3 * 2 = 24 and t ends at 2; gamln1(1) is 0, which leaves ln 24.
    const long n = (long)(aa - 1.25);
    double t = aa, w = 1.0;
    for (long i = 1; i <= n; ++i) {
      t -= 1.0;
      w = t * w;
    }
    double t1 = t - 1.0;
    return gamln1(&t1) + std::log(w);
  }
  // Stirling's series. Because the last term uses ln a - 1 rather than subtracting a separately, d
  // is (ln(2 pi) - 1) / 2 instead of half of ln(2 pi).
  const double t = (1.0 / aa) * (1.0 / aa);
  const double w = (((((c5 * t + c4) * t + c3) * t + c2) * t + c1) * t + c0) / aa;
  return d + w + (aa - 0.5) * (std::log(aa) - 1.0);
}

// Returns 1 / Gamma(1 + a) - 1 without forming the reciprocal first, so small results near a = 0
// and a = 1 stay accurate. gratio calls it for a between 0 and 1.
double gam1(double* a) {
  static const double s1 = .273076135303957e+00, s2 = .559398236957378e-01;
  static const double p[7] = {.577215664901533e+00,  -.409078193005776e+00,
                              -.230975380857675e+00, .597275330452234e-01,
                              .766968181649490e-02,  -.514889771323592e-02,
                              .589597428611429e-03};
  static const double q[5] = {.100000000000000e+01, .427569613095214e+00,
                              .158451672430138e+00, .261132021441447e-01,
                              .423244297896961e-02};
  static const double r[9] = {-.422784335098468e+00, -.771330383816272e+00,
                              -.244757765222226e+00, .118378989872749e+00,
                              .930357293360349e-03,  -.118290993445146e-01,
                              .223047661158249e-02,  .266505979058923e-03,
                              -.132674909766242e-03};
  // t is the distance from the nearer zero: a itself up to 0.5 and a - 1 beyond. For a = 0.7, t is
  // -0.3, so the negative branch runs and returns t * w / a.
  double t = *a;
  const double d = *a - 0.5;
  if (d > 0.0) t = d - 0.5;
  if (t == 0.0) return 0.0;
  if (t > 0.0) {
    const double top =
        (((((p[6] * t + p[5]) * t + p[4]) * t + p[3]) * t + p[2]) * t + p[1]) * t + p[0];
    const double bot = (((q[4] * t + q[3]) * t + q[2]) * t + q[1]) * t + 1.0;
    const double w = top / bot;
    // Past 0.5 the recurrence Gamma(1 + a) = a * Gamma(a) brings in the division by a, and the 1
    // is taken off in two halves.
    if (d > 0.0) return t / *a * (w - 0.5 - 0.5);
    return *a * w;
  }
  const double top =
      (((((((r[8] * t + r[7]) * t + r[6]) * t + r[5]) * t + r[4]) * t + r[3]) * t + r[2]) * t +
       r[1]) * t + r[0];
  const double bot = (s2 * t + s1) * t + 1.0;
  const double w = top / bot;
  if (d > 0.0) return t * w / *a;
  return *a * (w + 0.5 + 0.5);
}

// Returns Gamma(a), or 0 when it cannot be computed. The true function is never 0, so callers can
// use 0 as the failure mark, but they must check it before dividing, as gratio would otherwise.
double gamma(double* a) {
  static const double d = .41893853320467274178e0;
  static const double pi = 3.1415926535898e0;
  static const double r1 = .820756370353826e-03, r2 = -.595156336428591e-03,
                      r3 = .793650663183693e-03, r4 = -.277777777770481e-02,
                      r5 = .833333333333333e-01;
  static const double p[7] = {.539637273585445e-03, .261939260042690e-02,
                              .204493667594920e-01, .730981088720487e-01,
                              .279648642639792e+00, .553413866010467e+00, 1.0e0};
  static const double q[7] = {-.832979206704073e-03, .470059485860584e-02,
                              .225211131035340e-01,  -.170458969313360e+00,
                              -.567902761974940e-01, .113062953091122e+01, 1.0e0};
  double x = *a;
  if (std::fabs(*a) < 15.0) {
    // gamma(a) = t * gamma(1 + x) with 0 <= x < 1.
    double t = 1.0;
    // For a = 3.5, m is 2 and t collects 2.5 * 1.5 = 3.75 while x ends at 0.5, so the result is
    // Gamma(1.5) * 3.75. For a below 1 the product is divided out instead.
    int m = (int)(*a) - 1;
    bool reduce = true;
    if (m > 0) {
      for (int j = 1; j <= m; ++j) {
        x -= 1.0;
        t = x * t;
      }
      x -= 1.0;
    } else if (m == 0) {
      x -= 1.0;
    } else {
      t = *a;
      if (*a <= 0.0) {
        // Steps a negative argument up to the base interval. For a = -1.5, m becomes 1, t is -1.5
        // * -0.5 * 0.5 = 0.375 and x is 0.5, giving Gamma(1.5) / 0.375.
        m = -m - 1;
        for (int j = 1; j <= m; ++j) {
          x += 1.0;
          t = x * t;
        }
        x += 0.5 + 0.5;
        t = x * t;
        // One factor is 0 exactly when a is 0 or a negative integer, where the function has a
        // pole.
        if (t == 0.0) return 0.0;
      }
      // 1/t may overflow.
      if (std::fabs(t) < 1.e-30) {
        int k3 = 3;
        // Compares t with the reciprocal of the largest double by multiplying, so the test itself
        // cannot overflow.
        if (std::fabs(t) * spmpar(&k3) <= 1.0001) return 0.0;
        return 1.0 / t;
      }
    }
    (void)reduce;
    double top = p[0], bot = q[0];
    for (int i = 1; i < 7; ++i) {
      top = p[i] + x * top;
      bot = q[i] + x * bot;
    }
    const double g = top / bot;
    return *a < 1.0 ? g / t : g * t;
  }
  // abs(a) >= 15.
  if (std::fabs(*a) >= 1.e3) return 0.0;
  double s = 0.0;
  // Prepares the reflection formula for negative a: the series below works on |a| and s holds the
  // signed sin(pi |a|) / pi. The sign comes from whether n is even, and a fraction above 0.9 is
  // mirrored to keep the sine accurate near pi. s is 0 at an integer, a pole.
  if (*a <= 0.0) {
    x = -*a;
    const long n = (long)x;
    double t = x - (double)n;
    if (t > 0.9) t = 1.0 - t;
    s = std::sin(pi * t) / pi;
    if (n % 2 == 0) s = -s;
    if (s == 0.0) return 0.0;
  }
  const double t = 1.0 / (x * x);
  double g = ((((r1 * t + r2) * t + r3) * t + r4) * t + r5) / x;
  const double lnx = std::log(x);
  g = d + g + (x - 0.5) * (lnx - 1.e0);
  const double w = g;
  const double tt = g - w;
  int k0 = 0;
  // Stops before exp overflows, with a small margin. For negative a the test is on Gamma(|a|),
  // whose reciprocal would be vanishingly small.
  if (w > 0.99999 * exparg(&k0)) return 0.0;
  double result = std::exp(w) * (1.0 + tt);
  // Finishes the reflection as 1 / (Gamma(|a|) * s * |a|); dividing by x separately keeps the
  // product from growing further.
  if (*a < 0.0) result = 1.0 / (result * s) / x;
  return result;
}

// Returns e^x - 1. Near 0 it is x times a ratio close to 1, because subtracting 1 from exp would
// cancel the leading digits.
double rexp(double* x) {
  static const double p1 = .914041914819518e-09, p2 = .238082361044469e-01;
  static const double q1 = -.499999999085958e+00, q2 = .107141568980644e+00,
                      q3 = -.119041179760821e-01, q4 = .595130811860248e-03;
  const double xx = *x;
  if (std::fabs(xx) <= 0.15) {
    return xx * (((p2 * xx + p1) * xx + 1.0) /
                 ((((q4 * xx + q3) * xx + q2) * xx + q1) * xx + 1.0));
  }
  const double w = std::exp(xx);
  if (xx > 0.0) return w * (0.5 + (0.5 - 1.0 / w));
  return w - 0.5 - 0.5;
}

// Returns x - 1 - ln x, which is 0 at x = 1 and positive elsewhere. Near 1 both parts almost
// cancel, so it is rebuilt from a series; x must be positive.
double rlog(double* x) {
  static const double a = .566749439387324e-01, b = .456512608815524e-01;
  static const double p0 = .333333333333333e+00, p1 = -.224696413112536e+00,
                      p2 = .620886815375787e-02;
  static const double q1 = -.127408923933623e+01, q2 = .354508718369557e+00;
  const double xx = *x;
  if (xx < 0.61 || xx > 1.57) return (xx - 0.5 - 0.5) - std::log(xx);
  double u, w1;
  if (xx < 0.82) {
    // Writes x as 0.7 * (1 + u), so the result is u - ln(1 + u) plus w1, where a is -0.3 - ln 0.7.
    // The branch for larger x does the same around 4/3, with b = 1/3 - ln(4/3).
    u = (xx - 0.7) / 0.7;
    w1 = a - u * 0.3;
  } else if (xx > 1.18) {
    u = 0.75 * xx - 1.0;
    w1 = b + u / 3.0;
  } else {
    u = xx - 0.5 - 0.5;
    w1 = 0.0;
  }
  // With r = u / (u + 2), ln(1 + u) is twice the inverse hyperbolic tangent of r, whose series has
  // just odd powers. Its leading part cancels against u on paper, which leaves the factor 2 * t.
  const double r = u / (u + 2.0);
  const double t = r * r;
  const double w = ((p2 * t + p1) * t + p0) / ((q2 * t + q1) * t + 1.0);
  return 2.0 * t * (1.0 / (1.0 - r) - r * w) + w1;
}

namespace {
// Coefficients shared by erf and erfc1.
const double kErfA[5] = {.771058495001320e-04, -.133733772997339e-02, .323076579225834e-01,
                         .479137145607681e-01, .128379167095513e+00};
const double kErfB[3] = {.301048631703895e-02, .538971687740286e-01, .375795757275549e+00};
const double kErfP[8] = {-1.36864857382717e-07, 5.64195517478974e-01, 7.21175825088309e+00,
                         4.31622272220567e+01,  1.52989285046940e+02, 3.39320816734344e+02,
                         4.51918953711873e+02,  3.00459261020162e+02};
const double kErfQ[8] = {1.00000000000000e+00, 1.27827273196294e+01, 7.70001529352295e+01,
                         2.77585444743988e+02, 6.38980264465631e+02, 9.31354094850610e+02,
                         7.90950925327898e+02, 3.00459260956983e+02};
const double kErfR[5] = {2.10144126479064e+00, 2.62370141675169e+01, 2.13688200555087e+01,
                         4.65807828718470e+00, 2.82094791773523e-01};
const double kErfS[4] = {9.41537750555460e+01, 1.87114811799590e+02, 9.90191814623914e+01,
                         1.80124575948747e+01};
const double kRtPiInv = .564189583547756e0;  // 1/sqrt(pi)

// Gives erf(x) / x for |x| up to 0.5, with t = x * x. The last numerator coefficient is stored
// less 1, so at t = 0 the ratio is 1 + a[4], or 2 / sqrt(pi).
double SmallRatio(double t) {
  const double* a = kErfA;
  const double* b = kErfB;
  const double top = (((a[0] * t + a[1]) * t + a[2]) * t + a[3]) * t + a[4] + 1.0;
  const double bot = ((b[0] * t + b[1]) * t + b[2]) * t + 1.0;
  return top / bot;
}
// Approximates e^(x^2) * erfc(x) for x above 0.5 and up to 4. It takes |x|, so erf and erfc1
// handle negative arguments themselves.
double MiddleRatio(double ax) {
  // The coefficients run from the highest power down.
  const double* p = kErfP;
  const double* q = kErfQ;
  const double top =
      ((((((p[0] * ax + p[1]) * ax + p[2]) * ax + p[3]) * ax + p[4]) * ax + p[5]) * ax + p[6]) *
          ax + p[7];
  const double bot =
      ((((((q[0] * ax + q[1]) * ax + q[2]) * ax + q[3]) * ax + q[4]) * ax + q[5]) * ax + q[6]) *
          ax + q[7];
  return top / bot;
}
// top/bot of the asymptotic range in t = 1/x^2.
double LargeRatio(double t) {
  const double* r = kErfR;
  const double* s = kErfS;
  const double top = (((r[0] * t + r[1]) * t + r[2]) * t + r[3]) * t + r[4];
  const double bot = (((s[0] * t + s[1]) * t + s[2]) * t + s[3]) * t + 1.0;
  return top / bot;
}
}  // namespace

double erf(double* x) {
  const double xx = *x;
  const double ax = std::fabs(xx);
  if (ax <= 0.5) return xx * SmallRatio(xx * xx);
  double result;
  if (ax <= 4.0) {
    result = 0.5 + (0.5 - std::exp(-(xx * xx)) * MiddleRatio(ax));
  } else if (ax < 5.8) {
    const double x2 = xx * xx;
    const double t = 1.0 / x2;
    // Gives the scaled complement e^(x^2) * erfc(|x|); the next line removes the scaling and
    // subtracts from 1.
    result = (kRtPiInv - LargeRatio(t) / x2) / ax;
    result = 0.5 + (0.5 - std::exp(-x2) * result);
  } else {
    result = 1.0;
  }
  // The ranges beyond 0.5 worked with |x|, so the sign is restored here; near 0 the factor xx
  // already carried it.
  return xx < 0.0 ? -result : result;
}

// With *ind at 0 this returns erfc(x), otherwise e^(x^2) * erfc(x). The scaled form stays
// representable for large positive x, where erfc itself underflows, and gratio relies on it.
double erfc1(int* ind, double* x) {
  const double xx = *x;
  const double ax = std::fabs(xx);
  if (ax <= 0.5) {
    const double t = xx * xx;
    double result = 0.5 + (0.5 - xx * SmallRatio(t));
    if (*ind != 0) result = std::exp(t) * result;
    return result;
  }
  double result;
  if (ax <= 4.0) {
    result = MiddleRatio(ax);
  } else {
    // Far to the left erfc equals 2 to within rounding, so the reflection is skipped.
    if (xx <= -5.6) return *ind != 0 ? 2.0 * std::exp(xx * xx) : 2.0;
    if (*ind == 0) {
      int k1 = 1;
      // Past x of about 26.6, x * x exceeds 708.39 and e^(-x^2) would drop below the normal range,
      // so 0 is returned. The scaled form has no such factor and goes on.
      if (xx > 100.0 || xx * xx > -exparg(&k1)) return 0.0;
    }
    const double t = (1.0 / xx) * (1.0 / xx);
    result = (kRtPiInv - t * LargeRatio(t)) / ax;
  }
  if (*ind != 0) {
    // Applies erfc(-x) = 2 - erfc(x) in scaled form: result holds the value for |x|, so the 2 must
    // be scaled by e^(x^2) as well.
    if (xx < 0.0) result = 2.0 * std::exp(xx * xx) - result;
    return result;
  }
  const double w = xx * xx;
  const double t = w;
  const double e = w - t;
  result = (0.5 + (0.5 - e)) * std::exp(-t) * result;
  // The same reflection after the scaling has been removed, so here it subtracts from a plain 2.
  if (xx < 0.0) result = 2.0 - result;
  return result;
}

}  // namespace dcdflib
