// Lookup tables, transit correction, time of maximum and peak detection of
// the model runtime library.
#include <cmath>
#include <cstdarg>

#include "mutil/DelaysTablesUnits.h"
#include "mutil/Distributions.h"
#include "mutil/MissingValue.h"

// ---------------------------------------------------------------- tables

void _tableGetXPos(int n, double x, int* i0, int* i1, double* frac, ...) {
  *i0 = 0;
  *i1 = 0;
  *frac = 0;
  if (n <= 0) return;
  va_list ap;
  // The knots must arrive as double: a variadic argument is not converted from int, so a literal 1
  // in place of 1.0 is undefined behaviour.
  va_start(ap, frac);
  double prev = va_arg(ap, double);
  if (x < prev) {
    va_end(ap);
    return;
  }
  for (int i = 0; i + 1 < n; ++i) {
    const double next = va_arg(ap, double);
    // Both ends are inclusive and the first match wins. In ascending knots 1, 2, 2, 3 an x of 2
    // gives i0 0, i1 1, frac 1; the 0.5 arises only when the first two knots coincide.
    if (prev <= x && x <= next) {
      *i0 = i;
      *i1 = i + 1;
      *frac = next == prev ? 0.5 : (x - prev) / (next - prev);
      va_end(ap);
      return;
    }
    prev = next;
  }
  va_end(ap);
  *i0 = n - 1;
  *i1 = n - 1;
  *frac = 1;
}

double _tableSetYVal(int n, double* y, int i0, int i1, double frac, ...) {
  double y0 = 0, y1 = 0;
  va_list ap;
  va_start(ap, frac);
  for (int i = 0; i < n; ++i) {
    const double v = va_arg(ap, double);
    // Two separate tests, since beyond either end i0 equals i1 and both values must be set for the
    // blend to return that knot's y.
    if (i == i0) y0 = v;
    if (i == i1) y1 = v;
  }
  va_end(ap);
  *y = (1 - frac) * y0 + frac * y1;
  return *y;
}

// Holds the end values outside x0..x1. Equal x0 and x1 act as a step: y0 at x0, y1 above it.
double _interpolate(double x, double x0, double y0, double x1, double y1) {
  if (x <= x0) return y0;
  if (x >= x1) return y1;
  if (x1 == x0) return y0;
  return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

// --------------------------------------------------------------- transit

namespace {
// NAN equals nothing, so an unfilled slot cannot match a lookup.
double g_transitArg[5] = {NAN, NAN, NAN, NAN, NAN};
double g_transitRes[5] = {0, 0, 0, 0, 0};
int g_transitNext = 0;
}  // namespace

double _TransitCorrectionFactor(double n) {
  if (!(n > 0)) return 1;  // negative, zero (and NaN)
  if (n > 1000) n = 1000;
  for (int i = 4; i >= 0; --i)
    if (g_transitArg[i] == n) return g_transitRes[i];
  const double m = std::floor(n);
  // For whole n the power term is 0 and the lgamm terms cancel, giving exactly 1; only fractional
  // n is corrected.
  const double r =
      std::exp((n - m) * std::log(m + 1) + lgamm(m + 1) - lgamm(n + 1));
  // Slots fill in the order 4, 3, 2, 1, 0 and round again, so the oldest entry is replaced.
  g_transitNext = g_transitNext == 0 ? 4 : g_transitNext - 1;
  g_transitArg[g_transitNext] = n;
  g_transitRes[g_transitNext] = r;
  return r;
}

// Bisects for a zero of the slope of a*exp(-bt) + c*exp(-dt) + e*exp(-ft); 0 means no sign change
// was found. For exp(-t) - exp(-2t) the result is ln 2, about 0.693.
double CalcTMax(double a, double b, double c, double d, double e, double f) {
  if (!(b > 0) || !(d > 0) || !(f > 0)) return 0;
  auto D = [&](double t) {
    return -a * b * std::exp(-b * t) - c * d * std::exp(-d * t) -
           e * f * std::exp(-f * t);
  };
  const double T = 200 / std::fmax(b, std::fmax(d, f));
  double lo = 0, hi = T;
  const double dlo = D(lo);
  if (dlo * D(hi) >= 0) return 0;
  double mid = T / 2;
  while (hi - lo > 1e-10) {
    mid = (lo + hi) / 2;
    const double dm = D(mid);
    if (dm == 0) break;
    // lo keeps the slope sign found at time 0, so the zero stays bracketed.
    if ((dm < 0) == (dlo < 0))
      lo = mid;
    else
      hi = mid;
  }
  return mid;
}

// Exact integral over 0..h of (b*t + c) * (d*t + e). With h 2, b 1, c 1, d 0, e 3 it is 6 + 0 + 6
// = 12.
double ConvTrap(double h, double b, double c, double d, double e) {
  return (b * e + d * c) * h * h / 2 + b * d * h * h * h / 3 + c * e * h;
}

// ----------------------------------------------------------------- peaks

void _initPeakTable(_peakTableTag* table) {
  for (int i = 0; i < 4; ++i) {
    // A negative time marks an empty slot and still lets a first point at time 0 in.
    table->t[i] = -1;
    table->y[i] = 0;
  }
  table->tExt = NAN;
  table->yExt = NAN;
}

int _cubicPeak(double* t, double* y, double* tExt, double* yExt, int bTrough) {
  if (bTrough) {
    if (!(y[1] < y[0] && y[3] > y[2])) return 0;
  } else {
    if (!(y[1] > y[0] && y[3] < y[2])) return 0;
  }
  // Lagrange cubic p(x) = sum w_i prod_{j != i}(x - t_j), w_i = y_i / prod(t_i - t_j).
  // Its derivative is the quadratic A x^2 + B x + C.
  double A = 0, B = 0, C = 0;
  double w[4];
  for (int i = 0; i < 4; ++i) {
    double den = 1;
    for (int j = 0; j < 4; ++j)
      if (j != i) den *= t[i] - t[j];
    // Needs four distinct times, which the time test in _peakFunc ensures for its table.
    w[i] = y[i] / den;
    double r[3];
    int k = 0;
    for (int j = 0; j < 4; ++j)
      if (j != i) r[k++] = t[j];
    // d/dx (x-r0)(x-r1)(x-r2) = 3x^2 - 2(r0+r1+r2)x + (r0r1 + r0r2 + r1r2)
    A += w[i] * 3;
    B += w[i] * -2 * (r[0] + r[1] + r[2]);
    C += w[i] * (r[0] * r[1] + r[0] * r[2] + r[1] * r[2]);
  }
  const double disc = B * B - 4 * A * C;
  if (!(disc >= 0)) return 0;
  // Roots in the cancellation-free form; when the four points lie on a
  // parabola (A = 0) the finite root is -C/B and the other is discarded.
  const double sq = std::sqrt(disc);
  const double qq = -0.5 * (B + (B < 0 ? -sq : sq));
  if (qq == 0) return 0;
  const double roots[2] = {qq / A, C / qq};
  double root = NAN;
  for (double x : roots) {
    // With A = 0 the first root is infinite and this product NaN, so both comparisons reject it.
    // Times 0, 1, 2, 3 with values 0, 2, 2, 0 give B -2, C 3 and a peak of 2.25 at 1.5.
    const double second = 2 * A * x + B;
    if (bTrough ? second > 0 : second < 0) {
      root = x;
      break;
    }
  }
  if (std::isnan(root) || root < t[0] || root > t[3]) return 0;
  double value = 0;
  for (int i = 0; i < 4; ++i) {
    double prod = w[i];
    for (int j = 0; j < 4; ++j)
      if (j != i) prod *= root - t[j];
    value += prod;
  }
  *tExt = root;
  *yExt = value;
  return 1;
}

double _peakFunc(double t, double y, double bTrough, double* value,
                 _peakTableTag* table) {
  // Repeated or earlier times leave the table unchanged, so it must be reinitialized before time
  // starts over.
  if (t > 1.0000001 * table->t[3]) {
    for (int i = 0; i < 3; ++i) {
      table->t[i] = table->t[i + 1];
      table->y[i] = table->y[i + 1];
    }
    table->t[3] = t;
    table->y[3] = y;
    // Points enter at index 3 and shift down, so this holds once four are stored.
    if (table->t[0] >= 0) {
      double tx, yx;
      if (_cubicPeak(table->t, table->y, &tx, &yx, bTrough != 0)) {
        const bool better = std::isnan(table->yExt) ||
                            (bTrough != 0 ? table->yExt > yx : table->yExt < yx);
        if (better) {
          table->tExt = tx;
          table->yExt = yx;
        }
      }
    }
  }
  *value = std::isnan(table->yExt) ? MISSING_VALUE : table->yExt;
  return std::isnan(table->tExt) ? MISSING_VALUE : table->tExt;
}
