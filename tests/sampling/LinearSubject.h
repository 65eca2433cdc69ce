#pragma once
// A linear Gaussian subject of the sampling-routine tests, whose marginal
// likelihood and posterior are known in closed form:
//   y_j = eta_1 + eta_2 t_j + ... + e_j,  e_j ~ N(0, sigma^2),  eta ~ N(0, omega),
// handed to the routines as a direct subject objective (minus the log joint
// density of y and eta).
#include <cmath>
#include <vector>

namespace samplingtest {

constexpr double kLn2Pi = 1.8378770664093456;

// Lower Cholesky factor of the n x n symmetric a (column by column).
inline std::vector<double> Cholesky(const std::vector<double>& a, int n) {
  std::vector<double> l((std::size_t)n * n, 0.0);
  for (int j = 0; j < n; ++j) {
    double d = a[(std::size_t)j * n + j];
    for (int k = 0; k < j; ++k) d -= l[(std::size_t)k * n + j] * l[(std::size_t)k * n + j];
    l[(std::size_t)j * n + j] = std::sqrt(d);
    for (int i = j + 1; i < n; ++i) {
      double s = a[(std::size_t)j * n + i];
      for (int k = 0; k < j; ++k) s -= l[(std::size_t)k * n + i] * l[(std::size_t)k * n + j];
      l[(std::size_t)j * n + i] = s / l[(std::size_t)j * n + j];
    }
  }
  return l;
}

// Inverse and log determinant of a symmetric positive definite n x n matrix.
inline std::vector<double> Inverse(const std::vector<double>& a, int n, double* logdet) {
  const std::vector<double> l = Cholesky(a, n);
  *logdet = 0;
  for (int i = 0; i < n; ++i) *logdet += 2 * std::log(l[(std::size_t)i * n + i]);
  std::vector<double> inv((std::size_t)n * n, 0.0);
  for (int c = 0; c < n; ++c) {
    std::vector<double> x((std::size_t)n, 0.0);
    x[(std::size_t)c] = 1;
    for (int i = 0; i < n; ++i) {  // L y = e_c
      for (int k = 0; k < i; ++k) x[(std::size_t)i] -= l[(std::size_t)k * n + i] * x[(std::size_t)k];
      x[(std::size_t)i] /= l[(std::size_t)i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {  // L' x = y
      for (int k = i + 1; k < n; ++k) x[(std::size_t)i] -= l[(std::size_t)i * n + k] * x[(std::size_t)k];
      x[(std::size_t)i] /= l[(std::size_t)i * n + i];
    }
    for (int i = 0; i < n; ++i) inv[(std::size_t)c * n + i] = x[(std::size_t)i];
  }
  return inv;
}

struct LinearSubject {
  int n = 1;                    // random effects
  std::vector<double> t, y;     // design points and observations
  double sigma = 1;             // residual standard deviation
  std::vector<double> omega;    // n x n

  double Design(int j, int k) const { return k == 0 ? 1.0 : std::pow(t[(std::size_t)j], k); }
  double Residual(int j, const double* eta) const {
    double p = 0;
    for (int k = 0; k < n; ++k) p += Design(j, k) * eta[k];
    return y[(std::size_t)j] - p;
  }
  // Sum of squared standardised residuals at eta.
  double Zscore(const double* eta) const {
    double z = 0;
    for (std::size_t j = 0; j < y.size(); ++j) {
      const double r = Residual((int)j, eta) / sigma;
      z += r * r;
    }
    return z;
  }
  // Minus the log joint density of y and eta.
  double Objective(const double* eta) const {
    double od = 0;
    const std::vector<double> inv = Inverse(omega, n, &od);
    double q = 0;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) q += eta[i] * inv[(std::size_t)k * n + i] * eta[k];
    const double m = (double)y.size();
    return 0.5 * (Zscore(eta) + m * (kLn2Pi + 2 * std::log(sigma))) + 0.5 * (n * kLn2Pi + od + q);
  }
  // Posterior precision P = Z'Z / sigma^2 + omega^-1, mean and covariance.
  void Posterior(std::vector<double>* mean, std::vector<double>* cov,
                 std::vector<double>* precision = nullptr) const {
    double logdet = 0;
    std::vector<double> p = Inverse(omega, n, &logdet);
    std::vector<double> b((std::size_t)n, 0.0);
    for (std::size_t j = 0; j < y.size(); ++j)
      for (int i = 0; i < n; ++i) {
        b[(std::size_t)i] += Design((int)j, i) * y[j] / (sigma * sigma);
        for (int k = 0; k < n; ++k)
          p[(std::size_t)k * n + i] += Design((int)j, i) * Design((int)j, k) / (sigma * sigma);
      }
    *cov = Inverse(p, n, &logdet);
    mean->assign((std::size_t)n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k)
        (*mean)[(std::size_t)i] += (*cov)[(std::size_t)k * n + i] * b[(std::size_t)k];
    if (precision) *precision = p;
  }
  // log p(y) = log p(y | 0) + log p(0) - log p(0 | y), exact for every eta.
  double MarginalLogLik() const {
    std::vector<double> m, v, p;
    Posterior(&m, &v, &p);
    double logdetV = 0;
    Inverse(v, n, &logdetV);
    double q = 0;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n; ++k) q += m[(std::size_t)i] * p[(std::size_t)k * n + i] * m[(std::size_t)k];
    const double logPosteriorAtZero = -0.5 * (n * kLn2Pi + logdetV + q);
    const std::vector<double> zero((std::size_t)n, 0.0);
    return -Objective(zero.data()) - logPosteriorAtZero;
  }
};

// Two subjects of the tests: one random effect (3 observations), and two
// random effects (intercept and slope, 4 observations).
inline LinearSubject OneEta() {
  LinearSubject s;
  s.n = 1;
  s.t = {0, 1, 2};
  s.y = {0.8, 1.9, 1.1};
  s.sigma = 0.9;
  s.omega = {1.3};
  return s;
}
inline LinearSubject TwoEtas(double sigma = 0.6) {
  LinearSubject s;
  s.n = 2;
  s.t = {0, 1, 2, 4};
  s.y = {0.4, 1.7, 2.2, 4.9};
  s.sigma = sigma;
  s.omega = {1.0, 0.3, 0.3, 0.8};
  return s;
}

// The subject the direct objective evaluates.
extern const LinearSubject* directSubject;
// Number of calls of DirectObjective since the last reset.
extern int directCalls;
// fcn(n, eta, f) of the direct subject; leaves its residual statistic in
// zscoresub as the model's objective does.
void DirectObjective(int* n, double* eta, double* f);

}  // namespace samplingtest
