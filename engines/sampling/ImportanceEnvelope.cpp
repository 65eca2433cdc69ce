// The envelope of the importance-sampling integration: kind, factor and
// constants, uniform points, and one draw with its log envelope density.
#include "engines/sampling/ImportanceEnvelope.h"

#include <cmath>
#include <vector>

#include "driver/Random.h"
#include "engine/DistributionFunctions.h"
#include "engine/GlobalVariables.h"
#include "engine/Sobol.h"
#include "engines/sampling/ImportanceSteps.h"
#include "engines/sampling/SampleStatistics.h"

namespace {

constexpr double kLn2Pi = 1.8378770664093456;  // ln 2 pi as stored
constexpr double kLn2 = 0.6931471805599453;
constexpr double kPi = 3.141592653589793;
// 1/sqrt(2) as the Laplace draws use it, and 2 sqrt(2) in full.
constexpr double kInvSqrt2Draw = 0.70710678118655;
constexpr double kTwoSqrt2 = 2.8284271247461903;

EnvelopeKind KindOf(int impsampdof) {
  if (impsampdof > 2) return EnvelopeKind::StudentT;
  switch (impsampdof) {
    case 2:
      return EnvelopeKind::Population;
    case 1:
      return EnvelopeKind::DoubleExponential;
    case -2:
      return EnvelopeKind::TwoNormals;
    case -3:
      return EnvelopeKind::ThreeNormals;
    default:
      return EnvelopeKind::Normal;
  }
}

// A uniform number kept inside [1e-6, 0.999999]; not a number becomes 1e-6.
double Clamp(double u) {
  if (!(u >= 1e-6)) return 1e-6;
  return u < 0.999999 ? u : 0.999999;
}

// The chi-square quantile with nu degrees of freedom at p.
double ChiSquareQuantile(double p, double nu) {
  double q = 1 - p, x = 0, bound = 0, df = nu;
  int which = 2, status = 0;
  cdfchi(&which, &p, &q, &x, &df, &status, &bound);
  return x;
}

// The quantiles at the stratified coordinates (2k - 1)/(2N) of quasi-random
// t sampling, the same for every subject and iteration: found once per
// sample count and degrees of freedom (each is a root search) and reused.
struct StratifiedQuantiles {
  int N = 0;
  double nu = 0;
  std::vector<double> x;
};
StratifiedQuantiles stratified;

const double* QuantilesOfStrata(int N, double nu) {
  StratifiedQuantiles& s = stratified;
  if (s.N != N || s.nu != nu) {
    s.x.resize((std::size_t)(N > 0 ? N : 0));
    for (int k = 1; k <= N; ++k) s.x[(std::size_t)k - 1] = ChiSquareQuantile((2.0 * k - 1) / (2.0 * N), nu);
    s.N = N;
    s.nu = nu;
  }
  return s.x.data();
}

double Uniform() {
  int idum = 1;
  return dran3(idum);
}

// ln of the mean of e^a, e^b (and e^c when three): the largest exponent is
// taken out first, so that no term overflows or underflows on its own.
double LogMeanExp(double a, double b, double c, int terms) {
  double top = a;
  if (b > top) top = b;
  if (terms == 3 && c > top) top = c;
  if (std::isinf(top)) {
    return terms == 2 ? std::log(0.5 * std::exp(a) + 0.5 * std::exp(b))
                      : std::log((std::exp(a) + std::exp(b) + std::exp(c)) / 3);
  }
  const double mean = terms == 2 ? 0.5 * std::exp(a - top) + 0.5 * std::exp(b - top)
                                 : (std::exp(a - top) + std::exp(b - top) + std::exp(c - top)) / 3;
  return top + std::log(mean);
}

}  // namespace

ImportanceEnvelope MakeEnvelope(int n, int N) {
  GlobalVariables& g = global_variables;
  ImportanceEnvelope e;
  e.kind = KindOf(g.impsampdof);
  e.n = n;
  e.N = N;
  e.dim = e.kind == EnvelopeKind::StudentT ? n + 1 : n;
  e.quasi = g.iflagmcpem != 1;
  e.nu = g.impsampdof;
  e.mu = EnvelopeCentre(n);
  e.L = g.omegacholsub.data();
  const long long ld = n;
  double* L = e.L;
  for (int i = 0; i < n; ++i)
    if (std::fabs(L[i + i * ld]) <= 1e-10) L[i + i * ld] = 1e-10;
  if (e.kind == EnvelopeKind::Population) {
    for (int j = 0; j < n; ++j) {
      e.mu[j] = 0;
      for (int i = 0; i < n; ++i) L[i + j * ld] = i >= j ? g.omegalchol(i + 1, j + 1) : 0.0;
    }
  }
  double logdet = 0;
  for (int i = 0; i < n; ++i) logdet += std::log(std::fabs(L[i + i * ld]));
  logdet *= 2;

  const double a = g.accratio;
  const double power = -(1.0 / n);
  e.f1 = std::pow(a, power);
  e.f2 = std::pow(0.5, power);
  e.f1sq = e.f1 * e.f1;
  e.f21sq = (e.f2 * e.f2) * (e.f1 * e.f1);
  switch (e.kind) {
    case EnvelopeKind::DoubleExponential:
      e.c0 = n * kLn2 + logdet;
      break;
    case EnvelopeKind::StudentT: {
      double half = (e.nu + n) * 0.5, halfnu = e.nu * 0.5;
      e.c0 = n * std::log(kPi * e.nu) + logdet - 2 * (gamln(&half) - gamln(&halfnu));
      break;
    }
    default:
      e.c0 = n * kLn2Pi + logdet;
  }
  e.c1 = e.c0 + 2 * std::log(a);
  e.c2 = e.c1 + 2 * std::log(0.5);
  if (e.kind == EnvelopeKind::StudentT && e.quasi) e.strata = QuantilesOfStrata(N, e.nu);
  e.h = N / 2;
  e.t1 = N / 3;
  e.t2 = (2 * N) / 3;
  return e;
}

void FillUniformPoints(const ImportanceEnvelope& e, double* points) {
  GlobalVariables& g = global_variables;
  for (int k = 1; k <= e.N; ++k) {
    double* u = points + (long long)(k - 1) * e.dim;
    if (!e.quasi || e.kind == EnvelopeKind::StudentT) {
      for (int d = 0; d < e.dim; ++d) u[d] = Clamp(Uniform());
      // Quasi-random t sampling: the chi-square coordinate is stratified,
      // one point in the middle of each of N equal slices of probability.
      if (e.quasi) u[e.n] = (2.0 * k - 1) / (2.0 * e.N);
    } else {
      gosobl(g.quasi.data());
      for (int d = 0; d < e.n; ++d) u[d] = Clamp(g.quasi(d + 1));
    }
  }
}

double DrawSample(const ImportanceEnvelope& e, int k, const double* u, double* z, double* out) {
  const int n = e.n;
  double lnimp = 0;
  switch (e.kind) {
    case EnvelopeKind::DoubleExponential: {
      double A = e.c0;
      for (int i = 0; i < n; ++i) {
        const double ui = u[i];
        const double zi = ui >= 0.5 ? -std::log(2 - 2 * ui) * kInvSqrt2Draw
                                    : std::log(2 * ui) * kInvSqrt2Draw;
        z[i] = zi;
        A += kTwoSqrt2 * std::fabs(zi);
      }
      lnimp = -0.5 * A;
      break;
    }
    case EnvelopeKind::StudentT: {
      // Quasi-random points: u[n] is the stratified coordinate of sample k.
      const double x = e.strata ? e.strata[k - 1] : ChiSquareQuantile(u[n], e.nu);
      const double s = std::sqrt(e.nu / x);
      double Q = 0;
      for (int i = 0; i < n; ++i) {
        double ui = u[i];
        z[i] = dnorminv(&ui) * s;
        Q += z[i] * z[i];
      }
      lnimp = -0.5 * (e.c0 + (e.nu + n) * std::log(1 + Q / e.nu));
      break;
    }
    default: {
      const bool two = e.kind == EnvelopeKind::TwoNormals;
      const bool three = e.kind == EnvelopeKind::ThreeNormals;
      double A = e.c0, B = e.c1, C = e.c2;
      for (int i = 0; i < n; ++i) {
        double ui = u[i];
        double zi = dnorminv(&ui);
        if (two && k > e.h) zi = zi / e.f1;
        if (three) {
          if (k > e.t1) zi = zi / e.f1;
          if (k > e.t2) zi = zi / e.f2;
        }
        z[i] = zi;
        const double zz = zi * zi;
        A += zz;
        if (two || three) B += e.f1sq * zz;
        if (three) C += e.f21sq * zz;
      }
      if (two)
        lnimp = LogMeanExp(-0.5 * A, -0.5 * B, 0, 2);
      else if (three)
        lnimp = LogMeanExp(-0.5 * A, -0.5 * B, -0.5 * C, 3);
      else
        lnimp = -0.5 * A;
    }
  }
  int nn = n;
  simmn(&nn, e.mu, e.L, &nn, z, out);
  return lnimp;
}
