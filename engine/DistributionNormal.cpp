// The standard normal distribution (Cody's rational approximations), its
// quantile by Acklam's approximation, and the two-sided exponential
// distribution of variance 1.
#include <cmath>

#include "engine/DistributionFunctions.h"

namespace dcdflib {

// Evaluates the standard normal distribution and its inverse, plus the inverse and density of a
// two-sided exponential law and the normal density. cumnor splits on |x| into three rational
// approximations; beyond the central range it computes the smaller tail first and gets the other
// by subtraction, then flushes values below the smallest normal double to 0. dnorminv likewise
// uses one formula for the centre and one for both tails. The functions don't call each other,
// keep no changing state and take their arguments by pointer, so they can be called in any order.
void cumnor(double* arg, double* result, double* ccum) {
  static const double a[5] = {2.2352520354606839287e00, 1.6102823106855587881e02,
                              1.0676894854603709582e03, 1.8154981253343561249e04,
                              6.5682337918207449113e-2};
  static const double b[4] = {4.7202581904688241870e01, 9.7609855173777669322e02,
                              1.0260932208618978205e04, 4.5507789335026729956e04};
  static const double c[9] = {3.9894151208813466764e-1, 8.8831497943883759412e00,
                              9.3506656132177855979e01, 5.9727027639480026226e02,
                              2.4945375852903726711e03, 6.8481904505362823326e03,
                              1.1602651437647350124e04, 9.8427148383839780218e03,
                              1.0765576773720192317e-8};
  static const double d[8] = {2.2266688044328115691e01, 2.3538790178262499861e02,
                              1.5193775994075548050e03, 6.4855582982667607550e03,
                              1.8615571640885098091e04, 3.4900952721145977266e04,
                              3.8912003286093271411e04, 1.9685429676859990727e04};
  static const double p[6] = {2.1589853405795699e-1,   1.274011611602473639e-1,
                              2.2235277870649807e-2,   1.421619193227893466e-3,
                              2.9112874951168792e-5,   2.307344176494017303e-2};
  static const double q[5] = {1.28426009614491121e00, 4.68238212480865118e-1,
                              6.59881378689285515e-2, 3.78239633202758244e-3,
                              7.29751555083966205e-5};
  static const double sqrpi = 3.9894228040143267794e-1;
  static const double thrsh = 0.66291e0;
  static const double root32 = 5.656854248e0;
  int k1 = 1, k2 = 2;
  const double eps = spmpar(&k1) * 0.5;
  const double mn = spmpar(&k2);
  const double x = *arg;
  const double y = std::fabs(x);
  if (y <= thrsh) {
    // For |x| up to 2^-53 the square is taken as 0, which leaves 0.5 plus or minus x * a[3] /
    // b[3], about 0.3989 x.
    const double xsq = y > eps ? x * x : 0.0;
    // a[4] is the leading numerator coefficient, while the denominator's leading 1 is implied;
    // both are then built by Horner.
    double xnum = a[4] * xsq, xden = xsq;
    for (int i = 0; i < 3; ++i) {
      xnum = (xnum + a[i]) * xsq;
      xden = (xden + b[i]) * xsq;
    }
    const double temp = x * (xnum + a[3]) / (xden + b[3]);
    *result = 0.5 + temp;
    *ccum = 0.5 - temp;
  } else {
    double r;
    double xsq;
    if (y <= root32) {
      double xnum = c[8] * y, xden = y;
      for (int i = 0; i < 7; ++i) {
        xnum = (xnum + c[i]) * y;
        xden = (xden + d[i]) * y;
      }
      r = (xnum + c[7]) / (xden + d[7]);
      // Splits y * y / 2 into two exponents whose sum is unchanged. For y = 2, xsq is 1.875 and
      // del is 0.484375, so the exponents are 1.7578125 and 0.2421875, which add up to 2.
      xsq = std::trunc(y * 1.6) / 1.6;
      const double del = (y - xsq) * (y + xsq);
      r = std::exp(-(xsq * xsq * 0.5)) * std::exp(-(del * 0.5)) * r;
    } else {
      xsq = 1.0 / (x * x);
      double xnum = p[5] * xsq, xden = xsq;
      for (int i = 0; i < 4; ++i) {
        xnum = (xnum + p[i]) * xsq;
        xden = (xden + q[i]) * xsq;
      }
      // For large |x| the tail is the density over y times a correction in 1 / x^2; r here is what
      // gets subtracted from 1 / sqrt(2 pi).
      r = xsq * (xnum + p[4]) / (xden + q[4]);
      r = (sqrpi - r) / y;
      // x keeps its sign here, but trunc rounds toward zero, so both factors of del change sign
      // together and the result depends on |x| alone.
      xsq = std::trunc(x * 1.6) / 1.6;
      const double del = (x - xsq) * (x + xsq);
      r = std::exp(-(xsq * xsq * 0.5)) * std::exp(-(del * 0.5)) * r;
    }
    *result = r;
    *ccum = 1.0 - r;
    // r is the tail beyond |x|: the lower one for negative x and the upper one for positive x, so
    // the roles swap here.
    if (x > 0.0) {
      *ccum = r;
      *result = 1.0 - r;
    }
  }
  if (*result < mn) *result = 0.0;
  if (*ccum < mn) *ccum = 0.0;
}

}  // namespace dcdflib

double dnorminv(double* pp) {
  static const double a[6] = {-3.969683028665376e+01, 2.209460984245205e+02,
                              -2.759285104469687e+02, 1.383577518672690e+02,
                              -3.066479806614716e+01, 2.506628277459239e+00};
  static const double b[5] = {-5.447609879822406e+01, 1.615858368580409e+02,
                              -1.556989798598866e+02, 6.680131188771972e+01,
                              -1.328068155288572e+01};
  static const double c[6] = {-7.784894002430293e-03, -3.223964580411365e-01,
                              -2.400758277161838e+00, -2.549732539343734e+00,
                              4.374664141464968e+00,  2.938163982698783e+00};
  static const double d[4] = {7.784695709041462e-03, 3.224671290700398e-01,
                              2.445134137142996e+00, 3.754408661907416e+00};
  // The two limits mirror each other around 0.5, which lets one tail formula serve both ends.
  const double plow = 0.02425, phigh = 0.97575;
  const double p = *pp;
  // Probabilities at or outside the ends give huge finite values instead of infinities, so callers
  // can keep computing with them.
  if (p <= 0.0) return -1e300;
  if (p >= 1.0) return 1e300;
  // Takes s = sqrt(-2 ln p) for the lower tail probability and returns a negative quantile. For p
  // = 0.01, s is about 3.035 and the result about -2.326; the upper end passes 1 - p and negates.
  auto tail = [&](double s) {
    return (((((c[0] * s + c[1]) * s + c[2]) * s + c[3]) * s + c[4]) * s + c[5]) /
           ((((d[0] * s + d[1]) * s + d[2]) * s + d[3]) * s + 1);
  };
  if (p < plow) return tail(std::sqrt(-2 * std::log(p)));
  if (p > phigh) return -tail(std::sqrt(-2 * std::log(1 - p)));
  const double q = p - 0.5;
  const double r = q * q;
  // The fraction depends on q squared and is multiplied by q, so the result is odd around p = 0.5
  // and exactly 0 there.
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// Inverts each half of the distribution separately; the factor is 1 / sqrt(2), the scale that
// gives variance 1. p = 0.75 gives -ln(0.5) * 0.7071, about 0.490, and p = 0.25 gives the negative
// of it. At p = 0 or 1 the logarithm of 0 makes the result infinite, unlike in dnorminv.
double dexp2sideinv(double* p) {
  if (*p >= 0.5) return -std::log(2 - 2 * *p) * 0.70710678118655;
  return std::log(2 * *p) * 0.70710678118655;
}

// The rate sqrt(2) matches the scale in dexp2sideinv, and half that rate in front makes the area
// 1.
double densexp2sidev1(double* x) {
  return 0.7071067811865476 * std::exp(-std::fabs(1.4142135623730951 * *x));
}

double densnormv1(double* x) { return 0.39894228040143 * std::exp(-0.5 * *x * *x); }
