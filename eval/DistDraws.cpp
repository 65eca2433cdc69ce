// Random draws of the model runtime library. Uniform and normal variates
// come from the installed callback table through unif() and norm().
//
// rgamma: Ahrens & Dieter (1974) GS for shape < 1 and (1982) GD for
// shape >= 1. rpois: Ahrens & Dieter (1982) PD, with table inversion below
// a mean of 10. Both keep the set-up of their last parameter.
#include <climits>
#include <cmath>

#include "MUtil.h"

double unif_rand() { return unif(); }
double norm_rand() { return norm(); }
double exp_rand() { return -std::log(unif()); }

namespace {
// Set-up of the last shape of rgamma.
double g_aa = 0, g_aaa = 0, g_s = 0, g_s2 = 0, g_d = 0, g_q0 = 0, g_b = 0,
       g_si = 0, g_c = 0;
}  // namespace

double rgamma(double a, double scale) {
  if (!std::isfinite(a) || !std::isfinite(scale) || a < 0 || scale < 0) return -1;
  if (scale == 0 || a == 0) return 0;

  if (a < 1) {  // GS
    const double e = 1 + 0.36787944117144233 * a;
    double x;
    for (;;) {
      const double p = e * unif_rand();
      if (p >= 1) {
        x = -std::log((e - p) / a);
        if (exp_rand() >= (1 - a) * std::log(x)) break;
      } else {
        x = std::exp(std::log(p) / a);
        if (exp_rand() >= x) break;
      }
    }
    return scale * x;
  }

  constexpr double q1 = 0.04166669, q2 = 0.02083148, q3 = 0.00801191,
                   q4 = 0.00144121, q5 = -7.388e-5, q6 = 2.4511e-4,
                   q7 = 2.424e-4;
  constexpr double a1 = 0.3333333, a2 = -0.250003, a3 = 0.2000062,
                   a4 = -0.1662921, a5 = 0.1423657, a6 = -0.1367177,
                   a7 = 0.1233795;
  auto logRatio = [&](double t) {  // q(t) of the acceptance tests
    const double v = t / (g_s + g_s);
    if (std::fabs(v) <= 0.25)
      return g_q0 + 0.5 * t * t *
                        ((((((a7 * v + a6) * v + a5) * v + a4) * v + a3) * v + a2) *
                             v + a1) * v;
    return g_q0 - g_s * t + 0.25 * t * t + (g_s2 + g_s2) * std::log(1 + v);
  };

  // Step 1: set-up depending on a only.
  if (a != g_aa) {
    g_aa = a;
    g_s2 = a - 0.5;
    g_s = std::sqrt(g_s2);
    g_d = 5.656854 - 12 * g_s;
  }
  // Step 2: t is a standard normal deviate, x = (s + t/2)^2.
  double t = norm_rand();
  double x = g_s + 0.5 * t;
  const double retNormal = x * x;
  if (t >= 0) return scale * retNormal;
  // Step 3: squeeze acceptance.
  const double u = unif_rand();
  if (g_d * u <= t * t * t) return scale * retNormal;
  // Step 4: set-up of the quotient test.
  if (a != g_aaa) {
    g_aaa = a;
    const double r = 1 / a;
    g_q0 = ((((((q7 * r + q6) * r + q5) * r + q4) * r + q3) * r + q2) * r + q1) * r;
    if (a <= 3.686) {
      g_b = 0.463 + g_s + 0.178 * g_s2;
      g_si = 1.235;
      g_c = 0.195 / g_s - 0.079 + 0.16 * g_s;
    } else if (a <= 13.022) {
      g_b = 1.654 + 0.0076 * g_s2;
      g_si = 1.68 / g_s + 0.275;
      g_c = 0.062 / g_s + 0.024;
    } else {
      g_b = 1.77;
      g_si = 0.75;
      g_c = 0.1515 / g_s;
    }
  }
  // Steps 5-7: quotient acceptance.
  if (x > 0) {
    const double q = logRatio(t);
    if (std::log(1 - u) <= q) return scale * retNormal;
  }
  // Steps 8-11: double-exponential rejection.
  for (;;) {
    const double e = exp_rand();
    double uu = unif_rand();
    uu = uu + uu - 1;
    t = uu < 0 ? g_b - g_si * e : g_b + g_si * e;
    if (t >= -0.71874483771719) {
      const double q = logRatio(t);
      if (q > 0) {
        const double w = std::expm1(q);
        if (g_c * std::fabs(uu) <= w * std::exp(e - 0.5 * t * t)) break;
      }
    }
  }
  x = g_s + 0.5 * t;
  return scale * x * x;
}

namespace {
// rpois state: table method (small mean) and normal method (large mean).
double g_muprev = 0, g_muprev2 = 0;
double g_bigL = 0, g_omega = 0, g_ps = 0, g_pd = 0;
int g_l = 0, g_m = 0;
double g_pc = 0, g_c0 = 0, g_c1 = 0, g_c2 = 0, g_c3 = 0;
double g_p = 0, g_q = 0, g_p0 = 0;
double g_pp[36];
constexpr double kFact[10] = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880};
constexpr double kOneOverSqrt2Pi = 0.3989422804014327;

double RpoisDouble(double mu) {
  constexpr double a0 = -0.5, a1 = 0.3333333, a2 = -0.2500068, a3 = 0.2000118,
                   a4 = -0.1661269, a5 = 0.1421878, a6 = -0.1384794,
                   a7 = 0.125006;
  const bool bigMu = mu >= 10;
  bool newBigMu = false;
  if (!(bigMu && mu == g_muprev)) {
    if (bigMu) {
      newBigMu = true;
      g_muprev = mu;
      g_ps = std::sqrt(mu);
      g_pd = 6 * mu * mu;
      g_bigL = std::floor(mu - 1.1484);
    } else {
      // Table inversion with cumulative probabilities kept between calls.
      if (mu != g_muprev) {
        g_muprev = mu;
        g_m = imax2(1, static_cast<int>(mu));
        g_l = 0;
        g_q = g_p0 = g_p = std::exp(-mu);
      }
      for (;;) {
        const double u = unif_rand();
        if (u <= g_p0) return 0;
        if (g_l > 0) {
          const int j = u > 0.458 ? imin2(g_l, g_m) : 1;
          for (int k = j; k <= g_l; ++k)
            if (u <= g_pp[k]) return k;
          if (g_l == 35) continue;  // beyond the table: draw afresh
        }
        for (int k = g_l + 1; k <= 35; ++k) {
          g_p *= mu / k;
          g_q += g_p;
          g_pp[k] = g_q;
          if (u <= g_q) {
            g_l = k;
            return k;
          }
        }
        g_l = 35;
      }
    }
  }

  // Normal approximation with immediate acceptance and squeeze.
  double pois = -1, fk = 0, difmuk = 0, u = 0;
  const double g = mu + g_ps * norm_rand();
  if (g >= 0) {
    pois = std::floor(g);
    if (pois >= g_bigL) return pois;
    fk = pois;
    difmuk = mu - fk;
    u = unif_rand();
    if (g_pd * u >= difmuk * difmuk * difmuk) return pois;
  }
  if (newBigMu || mu != g_muprev2) {
    g_muprev2 = mu;
    g_omega = kOneOverSqrt2Pi / g_ps;
    const double b1 = 1.0 / 24 / mu;
    const double b2 = 0.3 * b1 * b1;
    g_c3 = 1.0 / 7 * b1 * b2;
    g_c2 = b2 - 15 * g_c3;
    g_c1 = b1 - 6 * b2 + 45 * g_c3;
    g_c0 = 1 - b1 + 3 * b2 - 15 * g_c3;
    g_pc = 0.1069 / mu;
  }

  bool kflag = false;  // false: quotient test of step Q; true: step H
  bool haveCandidate = g >= 0;
  double E = 0;
  for (;;) {
    if (!haveCandidate) {
      // Double-exponential rejection: t = 1.8 +- E.
      E = exp_rand();
      u = 2 * unif_rand() - 1;
      const double t = 1.8 + fsign(E, u);
      if (!(t > -0.6744)) continue;
      pois = std::floor(mu + g_ps * t);
      fk = pois;
      difmuk = mu - fk;
      kflag = true;
    }
    haveCandidate = false;
    // Step F: px, py of the Poisson probability of pois.
    double px, py;
    if (pois < 10) {
      px = -mu;
      py = std::pow(mu, pois) / kFact[static_cast<int>(pois)];
    } else {
      double del = 1.0 / 12 / fk;
      del = del * (1 - 4.8 * del * del);
      const double v = difmuk / fk;
      if (std::fabs(v) <= 0.25)
        px = fk * v * v *
                 (((((((a7 * v + a6) * v + a5) * v + a4) * v + a3) * v + a2) * v +
                   a1) * v + a0) -
             del;
      else
        px = fk * std::log(1 + v) - difmuk - del;
      py = kOneOverSqrt2Pi / std::sqrt(fk);
    }
    const double x = (0.5 - difmuk) / g_ps;
    const double xx = x * x;
    const double fx = -0.5 * xx;
    const double fy = g_omega * (((g_c3 * xx + g_c2) * xx + g_c1) * xx + g_c0);
    if (kflag) {
      if (g_pc * std::fabs(u) <= py * std::exp(px + E) - fy * std::exp(fx + E))
        return pois;
    } else {
      if (fy - u * fy <= py * std::exp(px - fx)) return pois;
    }
  }
}
}  // namespace

int rpois(double mu) {
  if (!std::isfinite(mu) || mu < 0) return -1;
  if (mu == 0) return 0;
  // A draw must fit an int: means whose draws could exceed it are refused
  // like invalid ones rather than wrapped into a wrong count.
  if (mu > 2.0e9) return -1;
  const double k = RpoisDouble(mu);
  return k > INT_MAX ? -1 : static_cast<int>(k);
}

double rnegbin_rp_geom(int n, double p) {
  const double logq = std::log(1 - p);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    // Failures before one success; never negative (p = 1 gives 0).
    const double k = std::ceil(std::log(unif_rand()) / logq - 1);
    sum += k > 0 ? k : 0;
  }
  return sum;
}

double rnegbin_rp_gamma_poisson(double r, double p) {
  return rpois(rgamma(r, (1 - p) / p));
}

double rnegbin_rp(double r, double p) {
  if (r == std::floor(r) && r < 100) return rnegbin_rp_geom(static_cast<int>(r), p);
  return rnegbin_rp_gamma_poisson(r, p);
}

double rnegbin(double mean, double b, double c) {
  const double alpha = std::exp(b * c);
  return rnegbin_rp(1 / alpha, 1 / (alpha * mean + 1));
}

double rnegbin_rp_reject(double n, double p) {
  double successes = 0, failures = 0;
  for (double trials = 0; successes < n && trials < 1e9; ++trials) {
    if (p > unif_rand())
      successes += 1;
    else
      failures += 1;
  }
  return failures;
}

int unifToPoisson(double mean, double u) {
  if (!(mean > 0 && mean < 100)) return 0;
  double p = std::exp(-mean);
  if (!(u >= p)) return 0;
  double cum = p;
  for (int k = 1; k <= 200; ++k) {
    p *= mean / k;
    cum += p;
    if (cum > u) return k;
  }
  return 200;
}

bool test_rnegbin() {
  const double shape = std::exp(-1.0), scale = 7.366543755124013;
  const long n = 100000000;
  double sum = 0, sum2 = 0;
  for (long i = 0; i < n; ++i) {
    const double k = rpois(rgamma(shape, scale));
    sum += k;
    sum2 += k * k;
  }
  const double mean = sum / n;
  const double var = sum2 / n - mean * mean;
  return std::fabs(mean - 2.71) < 0.001 * 2.71 &&
         std::fabs(var - 22.673333576386074) < 0.01 * 22.673333576386074;
}
