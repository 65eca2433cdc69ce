// The standard errors of the first-order fit of theoph: the exact FO
// likelihood, written here from the model's closed form, reproduces R's FO
// optimum (-2LL), and the framework's central-difference Hessian of it at
// that optimum, in the engine's external coordinates and with the engine's
// default step, gives the standard errors of R's numerical Hessian
// (reference.R, numDeriv) within 2 %.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/StandardErrors.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

struct Subject {
  double dose = 0;
  std::vector<double> t, c;
};

std::vector<Subject> ReadData() {
  std::ifstream in(ModelFile("data.csv"));
  std::vector<Subject> subjects;
  std::string line, lastId;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    for (char& ch : line)
      if (ch == ',') ch = ' ';
    std::istringstream s(line);
    std::string id, t, dose, c;
    s >> id >> t >> dose >> c;
    if (id != lastId) subjects.emplace_back();
    lastId = id;
    if (dose != ".") subjects.back().dose = std::stod(dose);
    subjects.back().t.push_back(std::stod(t));
    subjects.back().c.push_back(std::stod(c));
  }
  return subjects;
}

const std::vector<Subject>& Data() {
  static const std::vector<Subject> data = ReadData();
  return data;
}

// -LL of the FO model at q = (lKe, lKa, lCl, sigma, omega_Ka, omega_Cl):
// y ~ N(f, Z Omega Z' + sigma^2 I), f and Z = df/d(lKa, lCl) at eta = 0.
double FoMinusLL(const double* q) {
  const double ke = std::exp(q[0]), ka = std::exp(q[1]), cl = std::exp(q[2]);
  const double s2 = q[3] * q[3];
  double total = 0;
  for (const Subject& s : Data()) {
    const std::size_t n = s.t.size();
    std::vector<double> r(n), za(n), zc(n), v(n * n);
    const double a = s.dose * ke / cl;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = s.t[i], e = std::exp(-ke * t) - std::exp(-ka * t);
      const double f = a * ka / (ka - ke) * e;
      r[i] = s.c[i] - f;
      za[i] = ka * a * (-ke * e / ((ka - ke) * (ka - ke)) + ka * t * std::exp(-ka * t) / (ka - ke));
      zc[i] = -f;
    }
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        v[i + j * n] = q[4] * za[i] * za[j] + q[5] * zc[i] * zc[j] + (i == j ? s2 : 0);
    // Cholesky of V: log det and r' V^-1 r.
    double logdet = 0;
    for (std::size_t j = 0; j < n; ++j) {
      double d = v[j + j * n];
      for (std::size_t k = 0; k < j; ++k) d -= v[j + k * n] * v[j + k * n];
      d = std::sqrt(d);
      v[j + j * n] = d;
      logdet += 2 * std::log(d);
      for (std::size_t i = j + 1; i < n; ++i) {
        double x = v[i + j * n];
        for (std::size_t k = 0; k < j; ++k) x -= v[i + k * n] * v[j + k * n];
        v[i + j * n] = x / d;
      }
    }
    double quad = 0;
    std::vector<double> z(n);
    for (std::size_t i = 0; i < n; ++i) {
      double x = r[i];
      for (std::size_t k = 0; k < i; ++k) x -= v[i + k * n] * z[k];
      z[i] = x / v[i + i * n];
      quad += z[i] * z[i];
    }
    total += 0.5 * ((double)n * std::log(2 * M_PI) + logdet + quad);
  }
  return total;
}

void FoObjective(int*, double* q, double* f) { *f = FoMinusLL(q); }

// Inverse of the symmetric positive definite a (lower triangle given), by
// Gauss-Jordan on the full matrix.
std::vector<double> Inverse(std::vector<double> a, int n) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) a[(std::size_t)(i + j * n)] = a[(std::size_t)(j + i * n)];
  std::vector<double> inv((std::size_t)(n * n), 0.0);
  for (int i = 0; i < n; ++i) inv[(std::size_t)(i + i * n)] = 1;
  for (int c = 0; c < n; ++c) {
    const double d = a[(std::size_t)(c + c * n)];
    for (int k = 0; k < n; ++k) {
      a[(std::size_t)(c + k * n)] /= d;
      inv[(std::size_t)(c + k * n)] /= d;
    }
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[(std::size_t)(r + c * n)];
      for (int k = 0; k < n; ++k) {
        a[(std::size_t)(r + k * n)] -= f * a[(std::size_t)(c + k * n)];
        inv[(std::size_t)(r + k * n)] -= f * inv[(std::size_t)(c + k * n)];
      }
    }
  }
  return inv;
}

TEST(TheophStdErr, CentralHessianOfTheFoLikelihoodGivesTheReferenceStandardErrors) {
  Reference ref;
  const std::vector<double>& th = ref["fo_theta"];
  const std::vector<double>& om = ref["fo_omega_diag"];
  const std::vector<double>& want = ref["fo_hessian_se"];
  ASSERT_EQ(th.size(), 4u);
  ASSERT_EQ(om.size(), 2u);
  ASSERT_EQ(want.size(), 6u);
  std::vector<double> q = {th[0], th[1], th[2], th[3], om[0], om[1]};
  EXPECT_NEAR(2 * FoMinusLL(q.data()), ref.One("fo_minus2ll"), 1e-7);

  int n = 6;
  std::vector<double> typx(6), wk(6), a(36, 0.0);
  for (int i = 0; i < 6; ++i) typx[(std::size_t)i] = std::fabs(q[(std::size_t)i]);
  double tol = 0.01;
  dd2fdcen(&n, q.data(), FoObjective, a.data(), typx.data(), wk.data(), &tol);
  const std::vector<double> cov = Inverse(a, 6);
  for (int i = 0; i < 6; ++i) {
    const double se = std::sqrt(cov[(std::size_t)(i + 6 * i)]);
    EXPECT_NEAR(se, want[(std::size_t)i], 0.02 * want[(std::size_t)i]) << "parameter " << i + 1;
  }
}

}  // namespace
