// The regularised incomplete gamma ratios P(a, x) and Q(a, x) of ACM TOMS
// algorithm 654 (series, continued fraction, asymptotic, finite-sum and
// Temme expansions with their published thresholds and coefficients).
#include <cmath>

#include "engine/DistributionFunctions.h"

namespace dcdflib {

namespace {

// Computes P and its complement Q for one a and x by choosing an expansion from the sizes of a, x
// and the requested accuracy. gratio turns away bad or degenerate input, forms the prefactor r =
// x^a e^-x / Gamma(a) where a method needs it, and hands over to a helper. The helpers that finish
// a result compute whichever of P and Q suits their expansion and pass it to SetP or SetQ, which
// fill in the other. File-level data is constant, so calls share no state and results leave
// through the ans and qans pointers.
const double kAlog10 = 2.30258509299405e0;
// These are the constant terms of the polynomials in z whose higher coefficients sit in kD1 to
// kD6; the callers evaluate Poly(kD1, n, z) * z + kD10 and so on.
const double kD10 = -.185185185185185e-02, kD20 = .413359788359788e-02,
             kD30 = .649434156378601e-03, kD40 = -.861888290916712e-03,
             kD50 = -.336798553366358e-03, kD60 = .531307936463992e-03,
             kD70 = .344367606892378e-03;
const double kRt2Pin = .398942280401433e0;
const double kRtPi = 1.77245385090552e0;
const double kThird = .333333333333333e0;
// kAcc0, kBig, kE00 and kX00 are indexed together by iop - 1, with the tightest accuracy first, so
// a new level needs an entry in all four.
const double kAcc0[3] = {5.e-15, 5.e-7, 5.e-4};
const double kBig[3] = {20.0e0, 14.0e0, 10.0e0};
const double kE00[3] = {.25e-3, .25e-1, .14e0};
const double kX00[3] = {31.0e0, 17.0e0, 9.7e0};
const double kD0[13] = {.833333333333333e-01,  -.148148148148148e-01, .115740740740741e-02,
                        .352733686067019e-03,  -.178755144032922e-03, .391926317852244e-04,
                        -.218544851067999e-05, -.185406221071516e-05, .829671134095309e-06,
                        -.176659527368261e-06, .670785354340150e-08,  .102618097842403e-07,
                        -.438203601845335e-08};
const double kD1[12] = {-.347222222222222e-02, .264550264550265e-02,  -.990226337448560e-03,
                        .205761316872428e-03,  -.401877572016461e-06, -.180985503344900e-04,
                        .764916091608111e-05,  -.161209008945634e-05, .464712780280743e-08,
                        .137863344691572e-06,  -.575254560351770e-07, .119516285997781e-07};
const double kD2[10] = {-.268132716049383e-02, .771604938271605e-03,  .200938786008230e-05,
                        -.107366532263652e-03, .529234488291201e-04,  -.127606351886187e-04,
                        .342357873409614e-07,  .137219573090629e-05,  -.629899213838006e-06,
                        .142806142060642e-06};
const double kD3[8] = {.229472093621399e-03,  -.469189494395256e-03, .267720632062839e-03,
                       -.756180167188398e-04, -.239650511386730e-06, .110826541153473e-04,
                       -.567495282699160e-05, .142309007324359e-05};
const double kD4[6] = {.784039221720067e-03,  -.299072480303190e-03, -.146384525788434e-05,
                       .664149821546512e-04,  -.396836504717943e-04, .113757269706784e-04};
const double kD5[4] = {-.697281375836586e-04, .277275324495939e-03, -.199325705161888e-03,
                       .679778047793721e-04};
const double kD6[2] = {-.592166437353694e-03, .270878209671804e-03};

// c[0] + c[1] z + ... + c[n-1] z^(n-1), by Horner.
double Poly(const double* c, int n, double z) {
  double v = c[n - 1];
  for (int k = n - 2; k >= 0; --k) v = v * z + c[k];
  return v;
}

// The value passed in keeps its full relative accuracy; the complement carries rounding error of
// the order of the machine epsilon, so callers should pass the smaller or directly computed ratio.
void SetP(double p, double* ans, double* qans) {
  *ans = p;
  *qans = 0.5 + (0.5 - p);
}
void SetQ(double q, double* ans, double* qans) {
  *qans = q;
  *ans = 0.5 + (0.5 - q);
}

// Taylor series for P/r (x <= max(a, ln 10)); wk sums the largest terms last.
void TaylorP(double a, double x, double r, double acc, double* ans, double* qans) {
  double wk[20];
  double apn = a + 1.0;
  double t = x / apn;
  wk[0] = t;
  int n;
  // Terms above 1e-3 are stored, at most 20 of them. The loop leaves t as term n, which starts the
  // tail sum below and is not added again from wk.
  for (n = 2; n <= 20; ++n) {
    apn += 1.0;
    t *= x / apn;
    if (t <= 1.e-3) break;
    wk[n - 1] = t;
  }
  if (n > 20) n = 20;
  double sum = t;
  const double tol = 0.5 * acc;
  do {
    apn += 1.0;
    t *= x / apn;
    sum += t;
  } while (t > tol);
  // Adds the stored terms from smallest to largest to limit rounding. If the loop broke at n = 5,
  // t already holds term 5 and this adds wk[3] down to wk[0]; after a full run n is 20 and wk[19]
  // is the t already counted.
  const int terms = n - 1;
  for (int m = 1; m <= terms; ++m) {
    --n;
    sum += wk[n - 1];
  }
  SetP(r / a * (1.0 + sum), ans, qans);
}

// Asymptotic expansion for Q (x >= x0).
void AsymptoticQ(double a, double x, double r, double acc, double* ans, double* qans) {
  double wk[20];
  double amn = a - 1.0;
  double t = amn / x;
  wk[0] = t;
  int n;
  for (n = 2; n <= 20; ++n) {
    amn -= 1.0;
    t *= amn / x;
    // The factors a - 1, a - 2, ... turn negative once they pass zero, so the size of t is tested
    // without its sign. For an integer a a factor reaches 0 and the series ends exactly.
    if (std::fabs(t) <= 1.e-3) break;
    wk[n - 1] = t;
  }
  if (n > 20) n = 20;
  double sum = t;
  while (std::fabs(t) > acc) {
    amn -= 1.0;
    t *= amn / x;
    sum += t;
  }
  const int terms = n - 1;
  for (int m = 1; m <= terms; ++m) {
    --n;
    sum += wk[n - 1];
  }
  SetQ(r / x * (1.0 + sum), ans, qans);
}

// Continued fraction for Q.
void ContinuedFractionQ(double a, double x, double r, double e, double acc, double* ans,
                        double* qans) {
  const double tol = std::fmax(5.0 * e, acc);
  double a2nm1 = 1.0, a2n = 1.0;
  double b2nm1 = x, b2n = x + (1.0 - a);
  double c = 1.0, am0, an0;
  // Each pass advances the recurrence by two convergents, am0 and then an0, and stops when they
  // agree to the relative tolerance tol. The last one times r is Q.
  do {
    a2nm1 = x * a2n + c * a2nm1;
    b2nm1 = x * b2n + c * b2nm1;
    am0 = a2nm1 / b2nm1;
    c += 1.0;
    const double cma = c - a;
    a2n = a2nm1 + cma * a2n;
    b2n = b2nm1 + cma * b2n;
    an0 = a2n / b2n;
  } while (std::fabs(an0 - am0) >= tol * an0);
  SetQ(r * an0, ans, qans);
}

// Finite sums for Q when a >= 1 and 2a is an integer (i = integer part of a).
void FiniteSumQ(double a, double x, int i, double* ans, double* qans) {
  double sum, t, c;
  int n;
  // For integer a, Q is e^-x times the sum of x^k / k! for k below a. With a = 3 the sum starts at
  // e^-x with n = 1 and gains x e^-x and x^2 e^-x / 2 before n reaches 3. The loop tests n != i,
  // so i must be at least 1 here.
  if (a == (double)i) {
    sum = std::exp(-x);
    t = sum;
    n = 1;
    c = 0.0;
  } else {
    // For half-integer a the sum starts from erfc(sqrt(x)), which is Q(1/2, x). With a = 2.5, i is
    // 2 and two terms follow, divided by c = 0.5 and c = 1.5.
    int k0 = 0;
    double rtx = std::sqrt(x);
    sum = erfc1(&k0, &rtx);
    t = std::exp(-x) / (kRtPi * rtx);
    n = 0;
    c = -0.5;
  }
  while (n != i) {
    ++n;
    c += 1.0;
    t = x * t / c;
    sum += t;
  }
  SetQ(sum, ans, qans);
}

// Both Temme expansions end here: l >= 1 gives Q, l < 1 gives P.
void TemmeResult(double l, double c, double w, double t, double rta, double* ans,
                 double* qans) {
  // l is x / a. Above the mean Q is the smaller tail and below it P is, so each side computes its
  // own and the correction t changes sign.
  if (l >= 1.0)
    SetQ(c * (w + kRt2Pin * t / rta), ans, qans);
  else
    SetP(c * (w - kRt2Pin * t / rta), ans, qans);
}

// Temme's uniform expansion term t for |s| small (iop 1 with |s| <= 1e-3, or
// the expansion for l = 1).
double TemmeNearOne(int iop, double z, double u) {
  // u is 1 / a and z is the signed square root of 2 * rlog(x / a). Because z is tiny here, fewer
  // coefficients are used than in TemmeGeneral; looser levels also drop powers of u.
  if (iop == 1) {
    const double c0 = Poly(kD0, 7, z) * z - kThird;
    const double c1 = Poly(kD1, 6, z) * z + kD10;
    const double c2 = Poly(kD2, 5, z) * z + kD20;
    const double c3 = Poly(kD3, 4, z) * z + kD30;
    const double c4 = Poly(kD4, 2, z) * z + kD40;
    const double c5 = Poly(kD5, 2, z) * z + kD50;
    const double c6 = kD6[0] * z + kD60;
    return ((((((kD70 * u + c6) * u + c5) * u + c4) * u + c3) * u + c2) * u + c1) * u + c0;
  }
  if (iop == 2) {
    const double c0 = (kD0[1] * z + kD0[0]) * z - kThird;
    const double c1 = kD1[0] * z + kD10;
    return (kD20 * u + c1) * u + c0;
  }
  return kD0[0] * z - kThird;
}

double TemmeGeneral(int iop, double s, double z, double u) {
  if (iop == 1) {
    if (std::fabs(s) <= 1.e-3) return TemmeNearOne(1, z, u);
    const double c0 = Poly(kD0, 13, z) * z - kThird;
    const double c1 = Poly(kD1, 12, z) * z + kD10;
    const double c2 = Poly(kD2, 10, z) * z + kD20;
    const double c3 = Poly(kD3, 8, z) * z + kD30;
    const double c4 = Poly(kD4, 6, z) * z + kD40;
    const double c5 = Poly(kD5, 4, z) * z + kD50;
    const double c6 = Poly(kD6, 2, z) * z + kD60;
    return ((((((kD70 * u + c6) * u + c5) * u + c4) * u + c3) * u + c2) * u + c1) * u + c0;
  }
  if (iop == 2) {
    const double c0 = Poly(kD0, 6, z) * z - kThird;
    const double c1 = Poly(kD1, 4, z) * z + kD10;
    const double c2 = kD2[0] * z + kD20;
    return (c2 * u + c1) * u + c0;
  }
  return Poly(kD0, 3, z) * z - kThird;
}

// Flags failure with 2, which no probability can equal, and leaves qans unwritten, so a caller
// must test ans before reading the other result.
void Error(double* ans) { *ans = 2.0; }
// Settles limits by comparing x with a: P is 0 at or below a and 1 above it. gratio also calls it
// with the fixed pairs (0, 1) to force P = 1 and (1, 0) to force P = 0.
void Edge(double a, double x, double* ans, double* qans) {
  if (x <= a) {
    *ans = 0.0;
    *qans = 1.0;
  } else {
    *ans = 1.0;
    *qans = 0.0;
  }
}

}  // namespace

void gratio(double* pa, double* px, double* ans, double* qans, int* ind) {
  const double a = *pa, x = *px;
  int k1 = 1;
  const double e = spmpar(&k1);
  if (a < 0.0 || x < 0.0) return Error(ans);
  if (a == 0.0 && x == 0.0) return Error(ans);
  if (a * x == 0.0) return Edge(a, x, ans, qans);
  // An *ind of 0 selects the tightest level, 1 the middle one, and any other value the loosest.
  int iop = *ind + 1;
  if (iop != 1 && iop != 2) iop = 3;
  const double acc = std::fmax(kAcc0[iop - 1], e);
  const double e0 = kE00[iop - 1];
  const double x0 = kX00[iop - 1];
  double r;
  if (a < 1.0) {
    // P(1/2, x) equals erf(sqrt(x)). Below x = 0.25 P is computed directly, and from there on Q
    // is, so that the smaller ratio is not obtained by subtraction when it is tiny.
    if (a == 0.5) {
      double rx = std::sqrt(x);
      if (x < 0.25) return SetP(erf(&rx), ans, qans);
      int k0 = 0;
      return SetQ(erfc1(&k0, &rx), ans, qans);
    }
    if (x < 1.1) {
      // Taylor series for P(a, x) / x^a.
      double an = 3.0, c = x, sum = x / (a + 3.0);
      const double tol = 3.0 * acc / (a + 1.0);
      double t;
      do {
        an += 1.0;
        c = -(c * (x / an));
        t = c / (a + an);
        sum += t;
      } while (std::fabs(t) > tol);
      // j gathers the series so that P = x^a * (1 - j) / Gamma(a + 1). The first two terms are
      // written out and sum / 6 supplies the rest, which is why an starts at 3.
      const double j = a * x * ((sum / 6.0 - 0.5 / (a + 2.0)) * x + 1.0 / (a + 1.0));
      double z = a * std::log(x);
      const double h = gam1(pa);
      const double g = 1.0 + h;
      // Chooses P directly when it is not close to 1. For a = 0.1 and x = 0.01, z is about -0.46
      // and P is computed; for a = 0.01 and the same x, z is about -0.046 and Q is.
      const bool direct = x < 0.25 ? !(z > -.13394) : !(a < x / 2.59);
      if (direct) {
        const double w = std::exp(z);
        return SetP(w * g * (0.5 + (0.5 - j)), ans, qans);
      }
      const double l = rexp(&z);
      const double w = 0.5 + (0.5 + l);
      // This is 1 - w * g * (1 - j) rearranged with w = 1 + l and g = 1 + h, so the ones cancel on
      // paper and a small Q keeps its digits. Rounding can still leave it just below zero, hence
      // the clamp.
      const double q = (w * j - l) * g - h;
      if (q < 0.0) return Edge(0.0, 1.0, ans, qans);  // P = 1, Q = 0
      return SetQ(q, ans, qans);
    }
    const double t1 = a * std::log(x) - x;
    // Uses 1 / Gamma(a) = a * (1 + gam1(a)) to form r. If the exponential underflows, x is far out
    // in the tail and P is 1.
    const double u = a * std::exp(t1);
    if (u == 0.0) return Edge(0.0, 1.0, ans, qans);
    r = u * (1.0 + gam1(pa));
    return ContinuedFractionQ(a, x, r, e, acc, ans, qans);
  }
  if (a < kBig[iop - 1]) {
    if (!(a > x || x >= x0)) {
      const double twoa = a + a;
      const int m = (int)twoa;
      if (twoa == (double)m) return FiniteSumQ(a, x, m / 2, ans, qans);
    }
    const double t1 = a * std::log(x) - x;
    r = std::exp(t1) / gamma(pa);
  } else {
    double l = x / a;
    if (l == 0.0) return Edge(1.0, 0.0, ans, qans);
    const double s = 0.5 + (0.5 - l);
    double z = rlog(&l);
    // The factor e^(-a z) is negligible from here on, so the answer is 0 or 1 by the side of a
    // that x lies on, unless x / a is too close to 1 to tell.
    if (z >= 700.0 / a) {
      if (std::fabs(s) <= 2.0 * e) return Error(ans);
      return Edge(a, x, ans, qans);
    }
    const double y = a * z;
    const double rta = std::sqrt(a);
    // The window narrows as a grows: at the tightest level with a = 100 it is 2.5e-5, or x within
    // 0.0025 of a.
    if (std::fabs(s) <= e0 / rta) {
      // Temme expansion for l = 1.
      if (a * e * e > 3.28e-3) return Error(ans);
      // For tiny y, c stands for e^-y and w for half of e^y * erfc(sqrt(y)), both from short
      // series.
      const double c = 0.5 + (0.5 - y);
      const double w = (0.5 - std::sqrt(y) * (0.5 + (0.5 - y / 3.0)) / kRtPi) / c;
      const double u = 1.0 / a;
      z = std::sqrt(z + z);
      if (l < 1.0) z = -z;
      return TemmeResult(l, c, w, TemmeNearOne(iop, z, u), rta, ans, qans);
    }
    if (std::fabs(s) <= 0.4) {
      // General Temme expansion.
      if (std::fabs(s) <= 2.0 * e && a * e * e > 3.28e-3) return Error(ans);
      const double c = std::exp(-y);
      double sy = std::sqrt(y);
      // k1 is still 1, so erfc1 returns the scaled e^y * erfc(sqrt(y)), and TemmeResult multiplies
      // the e^-y back through c.
      const double w = 0.5 * erfc1(&k1, &sy);
      const double u = 1.0 / a;
      z = std::sqrt(z + z);
      if (l < 1.0) z = -z;
      return TemmeResult(l, c, w, TemmeGeneral(iop, s, z, u), rta, ans, qans);
    }
    const double t = (1.0 / a) * (1.0 / a);
    // Stirling correction to the logarithm of r, starting with -1 / (12 a). It replaces the
    // division by gamma(pa), which returns 0 on overflow for large a.
    double t1 = (((0.75 * t - 1.0) * t + 3.5) * t - 105.0) / (a * 1260.0);
    t1 -= y;
    r = kRt2Pin * rta * std::exp(t1);
  }
  if (r == 0.0) return Edge(a, x, ans, qans);
  // Order matters: the Taylor series needs x small against a or below ln 10, and x0 then separates
  // the continued fraction from the asymptotic series.
  if (x <= std::fmax(a, kAlog10)) return TaylorP(a, x, r, acc, ans, qans);
  if (x < x0) return ContinuedFractionQ(a, x, r, e, acc, ans, qans);
  AsymptoticQ(a, x, r, acc, ans, qans);
}

}  // namespace dcdflib
