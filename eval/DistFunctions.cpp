// Densities and distribution functions of the model runtime library.
#include <cmath>

#include "mutil/Distributions.h"

namespace {
// log(2 pi) correctly rounded, as in lnorm and the likelihood objectives.
constexpr double kLog2Pi = 1.8378770664093456;
constexpr double kSqrt2 = 1.4142135623730951;

// Counts beyond this are summed in closed form: a count read from a data
// file must not turn a likelihood into a loop of billions of steps.
constexpr double kLoopLimit = 1e5;

// log 2 + log 3 + ... + log upTo, i.e. log(upTo!).
double SumLogs(double upTo) {
  if (upTo > kLoopLimit) return lgamm(std::floor(upTo) + 1);
  double s = 0;
  for (double i = 2; i <= upTo; ++i) s += std::log(i);
  return s;
}

double PoissonLog(double mean, double y) {
  return y * std::log(std::fmax(mean, 1e-7)) - mean - SumLogs(y);
}

// Last arguments and result of gammCDF.
double g_cx = -1000, g_cc = -1000, g_cb = -1000, g_clb = -1000, g_clg = -1000,
       g_cres = -1000;

// Iteration cap for the series and the continued fraction: the number of
// terms they need grows like sqrt(shape) near the mode, so a fixed cap
// would leave large shapes unconverged.
int IterationCap(double shape, int base) {
  const double extra = 12 * std::sqrt(std::fabs(shape));
  return extra > 1e7 ? 10000000 : base + static_cast<int>(extra);
}

double GammCDFUncached(double x, double k, double theta, double logTheta,
                       double lgk) {
  (void)logTheta;
  if (x < 0 || (x == 0 && k < 1)) return 0;
  const double z = x / theta;
  if (k == std::floor(k) && k < 50) return erlangCDF(z, static_cast<int>(k));
  // Very large shapes: the prefactor k log z - z - lgamma(k) cancels
  // catastrophically; the Wilson-Hilferty cube-root normal approximation is
  // accurate to far better than the cancellation there.
  if (k > 1e7) {
    const double c = 1 / (9 * k);
    // cbrt(z/k) - 1 through log1p/expm1, so that z near k loses nothing.
    const double w =
        (std::expm1(std::log1p((z - k) / k) / 3) + c) / std::sqrt(c);
    return std::exp(lpnorm(w));
  }
  const double pref = std::exp(k * std::log(z) - z - lgk);
  if (z < k + 1) {
    double term = 1 / k, sum = term;
    const int cap = IterationCap(k, 99);
    for (int n = 1; n <= cap; ++n) {
      term *= z / (k + n);
      sum += term;
      // Stop when a term no longer changes the sum: near the mode of a
      // large shape the sum itself is small (about 1/sqrt(shape)), and a
      // fixed absolute bound would cut the series short there.
      if (std::fabs(term) < 1e-16 * sum) return pref * sum;
    }
    return 1e100;  // not converged
  }
  if (z <= 0) return 0;  // Q = 1
  // Continued fraction of the upper incomplete gamma function (modified
  // Lentz form of the A/B recurrences, renormalised at every step).
  const double tiny = 1e-300;
  double b = z + 1 - k;
  double c = 1 / tiny;
  double d = 1 / b;
  double h = d;
  const int cap = IterationCap(k, 999);
  for (int i = 1; i <= cap; ++i) {
    const double an = -i * (i - k);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-12) return 1 - pref * h;
  }
  return 1;  // not converged: Q taken as 0
}
}  // namespace

double lpois(double mean, int y) { return PoissonLog(mean, y); }
double ppois(double mean, int y) { return std::exp(lpois(mean, y)); }

double lnegbin_rp(double r, double p, double y) {
  const double q = 1 - p;
  double l;
  if (q < 1e-5)
    l = -(r * q + r * q * q / 2 + r * q * q * q / 3);
  else
    l = r * std::log(p);
  if (y >= 1) {
    const double logq = std::log(q);
    l += std::log(r) + logq;
    if (y > kLoopLimit) {
      // sum_{f=2..y} log((r - 1)/f + 1) = log Gamma(r + n) - log Gamma(r + 1)
      // - log n!, n = floor(y).
      const double n = std::floor(y);
      l += lgamm(r + n) - lgamm(r + 1) - lgamm(n + 1) + (n - 1) * logq;
    } else {
      for (double f = 2; f <= y; ++f) l += std::log((r - 1) / f + 1) + logq;
    }
  }
  return l;
}

double lnegbin(double mean, double b, double c, double y) {
  const double alpha = std::exp(b * c);
  const double size = 1 / alpha;
  const double p = 1 / (alpha * mean + 1);
  if (p < 1e-11 || 1 - p < 1e-11)
    return PoissonLog(mean, y);  // the sum of logs runs to int(y)
  return lnegbin_rp(size, p, y);
}

double pnegbin(double mean, double b, double c, double y) {
  return std::exp(lnegbin(mean, b, c, y));
}

double erlangCDF(double x, int n) {
  double term = 1, sum = 0;
  for (int k = 0; k < n; ++k) {
    if (k > 0) term *= x / k;
    sum += term;
  }
  return 1 - std::exp(-x) * sum;
}

double gammCDF(double x, double shape, double scale, double logScale,
               double lgammaShape) {
  if (x == g_cx && shape == g_cc && scale == g_cb && logScale == g_clb &&
      lgammaShape == g_clg)
    return g_cres;
  const double r = GammCDFUncached(x, shape, scale, logScale, lgammaShape);
  g_cx = x;
  g_cc = shape;
  g_cb = scale;
  g_clb = logScale;
  g_clg = lgammaShape;
  g_cres = r;
  return r;
}

double gammPDF(double x, double shape, double scale, double logScale,
               double lgammaShape) {
  if (x < 0) return 0;
  if (x == 0) {
    if (shape == 1) return 1 / scale;
    if (shape > 1) return 0;
    x = 1e-8;
  }
  return std::exp((shape - 1) * (std::log(x) - logScale) - x / scale -
                  logScale - lgammaShape);
}

// ---- inverse Gaussian (mean mu, dispersion phi = 1 / (c mu))

double ldinvgauss(double x, double mean, double c) {
  const double mu = mean;
  const double ph = 1 / (c * mu);
  if (std::isnan(x) || std::isnan(mu) || std::isnan(ph)) return x + mu + ph;
  if (std::isinf(mu)) {
    if (!(ph > 0)) return NAN;
    if (x < 0) return -HUGE_VAL;
    return 0.5 * (-std::log(ph) - kLog2Pi - 3 * std::log(x) - 1 / (ph * x));
  }
  if (!(mu > 0) || !(ph > 0)) return NAN;
  if (x < 0 || std::isinf(x)) return -HUGE_VAL;
  if (std::isinf(ph)) return x == 0 ? HUGE_VAL : -HUGE_VAL;  // mass at 0
  if (x == 0) return -HUGE_VAL;
  const double q = x / mu;
  return 0.5 * (-std::log(mu * ph) - kLog2Pi - 3 * std::log(q) -
                (q - 1) * (q - 1) / (ph * x)) -
         std::log(mu);
}

double dinvgauss(double x, double mean, double c) {
  return std::exp(ldinvgauss(x, mean, c));
}

double lpinvgauss(double x, double mean, double c) {
  const double mu = mean;
  const double ph = 1 / (c * mu);
  if (std::isnan(x) || std::isnan(mu) || std::isnan(ph)) return NAN;
  if (mu < 0 || ph < 0) return NAN;
  if (x < 0) return -HUGE_VAL;
  if (std::isinf(mu)) return lpnorm(-1 / std::sqrt(x * ph)) + std::log(2.0);
  if (x == 0) return -HUGE_VAL;
  if (std::isinf(x)) return 0;
  const double mp = mu * ph;
  if (mp < 1e-14) {
    // Gamma with the same mean and variance.
    const double shape = 1 / mp;
    const double scale = mu * mu * ph;
    return std::log(gammCDF(x, shape, scale, std::log(scale), lgamm(shape)));
  }
  const double q = x / mu;
  const double s = std::sqrt(q * mp);
  const double a = lpnorm((q - 1) / s);
  const double b = lpnorm(-(q + 1) / s);
  return a + std::log1p(std::exp(b + 2 / mp - a));
}

double pinvgauss(double x, double mean, double c) {
  return std::exp(lpinvgauss(x, mean, c));
}

// ---- Weibull

double ldweibull(double x, double k, double lambda) {
  if (std::isnan(x) || std::isnan(k) || std::isnan(lambda)) return x + k + lambda;
  if (k <= 0 || lambda <= 0) return NAN;
  if (x < 0 || std::isinf(x)) return -HUGE_VAL;
  if (x == 0 && k < 1) return HUGE_VAL;
  const double r = x / lambda;
  const double rk1 = std::pow(r, k - 1);
  return std::log(k * rk1 / lambda) - std::pow(r, k);
}

double dweibull(double x, double k, double lambda) {
  return std::exp(ldweibull(x, k, lambda));
}

double lpweibull(double x, double k, double lambda) {
  if (std::isnan(x) || std::isnan(k) || std::isnan(lambda)) return x + k + lambda;
  if (k <= 0 || lambda <= 0) return NAN;
  if (x <= 0) return -HUGE_VAL;
  const double p = std::pow(x / lambda, k);
  return p < 0.6931471805599453 ? std::log(-std::expm1(-p))
                                : std::log1p(-std::exp(-p));
}

double pweibull(double x, double k, double lambda) {
  if (std::isnan(x) || std::isnan(k) || std::isnan(lambda)) return x + k + lambda;
  if (k <= 0 || lambda <= 0) return NAN;
  if (x <= 0) return 0;
  return std::exp(lpweibull(x, k, lambda));
}

// ---- normal

double phi(double x) { return (erfunc(x / kSqrt2) + 1) / 2; }
double iprobit(double x) { return phi(x); }
// The log of the normal distribution function, accurate in its lower tail
// (a censored observation far below its prediction): (erf + 1)/2 loses every
// digit there and reaches 0 near 8 standard deviations.
double lphi(double r, double s) { return lpnorm(r / s); }
// The normal distribution function of mean m and standard deviation s.
double normCDF(double x, double m, double s) {
  return (erfunc((x - m) / (s * kSqrt2)) + 1) / 2;
}

double dLNormdEta(double r, double s, double dr, double ds) {
  return r * r * ds / (s * s * s) - ds / s - dr * r / (s * s);
}

double vfwt(double v, double power) {
  return std::pow(v > 0 ? v : 0.0, power / 2);
}

// ---- inverse links

double ilogit(double x) {
  const double xc = x < -20 ? -20 : (x > 20 ? 20 : x);
  const double e = std::exp(xc);
  return e / (1 + e);
}

double ilogit(double x, int a, int b) {
  if (x < -20) x = -(20 + a * 0.001);
  if (x > 20) x = 20 + b * 0.001;
  const double e = std::exp(x);
  return e / (1 + e);
}

double iloglog(double x) {
  const double xc = x < -10 ? -10 : (x > 10 ? 10 : x);
  return std::exp(-std::exp(-xc));
}

double icloglog(double x) {
  const double xc = x < -10 ? -10 : (x > 10 ? 10 : x);
  return 1 - std::exp(-std::exp(xc));
}

void testGammaDistr() {
  const double shape = 2.9999, scale = 3.333444448148272;
  for (int x = 0; x < 20; ++x)
    (void)gammCDF(x, shape, scale, std::log(scale), lgamm(shape));
}

void testTrap() {}
