/*
 * Holds a fixed list of minimisation problems, each with a start point, a known minimiser, a value
 * function and an analytic gradient. The shared counter selects the problem that the two counting
 * routines evaluate, so its pointer must be set before either is called. Each call is tallied
 * first and then forwarded to that problem's functions; the tallies are not reset here.
 */
#include "tests/minimise/TestProblems.h"

#include <cmath>

ObjectiveCounter counter;

namespace {

double Rosenbrock(const double* x, int n) {
  double s = 0;
  // Works on separate pairs, so one function serves both n = 2 and n = 10. From (-1.2, 1): a =
  // -0.44, b = 2.2, sum 19.36 + 4.84 = 24.2.
  for (int i = 0; i + 1 < n; i += 2) {
    const double a = x[i + 1] - x[i] * x[i], b = 1 - x[i];
    s += 100 * a * a + b * b;
  }
  return s;
}
void RosenbrockGrad(const double* x, int n, double* g) {
  for (int i = 0; i + 1 < n; i += 2) {
    const double a = x[i + 1] - x[i] * x[i];
    g[i] = -400 * x[i] * a - 2 * (1 - x[i]);
    g[i + 1] = 200 * a;
  }
}

double Powell(const double* x, int) {
  // At (3, -1, 0, 1) the terms are 49 + 5 + 1 + 160 = 215. The fourth powers have no curvature at
  // the origin, which leaves the Hessian singular there.
  const double a = x[0] + 10 * x[1], b = x[2] - x[3], c = x[1] - 2 * x[2], d = x[0] - x[3];
  return a * a + 5 * b * b + c * c * c * c + 10 * d * d * d * d;
}
void PowellGrad(const double* x, int, double* g) {
  const double a = x[0] + 10 * x[1], b = x[2] - x[3], c = x[1] - 2 * x[2], d = x[0] - x[3];
  g[0] = 2 * a + 40 * d * d * d;
  g[1] = 20 * a + 4 * c * c * c;
  g[2] = 10 * b - 8 * c * c * c;
  g[3] = -10 * b - 40 * d * d * d;
}

const double kPi = 3.14159265358979323846;
double HelixTheta(const double* x) {
  const double t = std::atan(x[1] / x[0]) / (2 * kPi);
  // atan covers only half a turn; the 0.5 moves negative x[0] to the other half. At (-1, 0, 0) the
  // result is 0.5, so u = -5.
  return x[0] < 0 ? t + 0.5 : t;
}
double Helix(const double* x, int) {
  const double r = std::sqrt(x[0] * x[0] + x[1] * x[1]);
  const double u = x[2] - 10 * HelixTheta(x);
  return 100 * (u * u + (r - 1) * (r - 1)) + x[2] * x[2];
}
void HelixGrad(const double* x, int, double* g) {
  const double r2 = x[0] * x[0] + x[1] * x[1], r = std::sqrt(r2);
  const double u = x[2] - 10 * HelixTheta(x);
  // Partial derivatives of HelixTheta; its 0.5 offset is constant and drops out.
  const double dt1 = -x[1] / (2 * kPi * r2), dt2 = x[0] / (2 * kPi * r2);
  g[0] = 200 * (u * (-10 * dt1) + (r - 1) * x[0] / r);
  g[1] = 200 * (u * (-10 * dt2) + (r - 1) * x[1] / r);
  g[2] = 200 * u + 2 * x[2];
}

double Wood(const double* x, int) {
  const double a = x[0] * x[0] - x[1], b = 1 - x[0], c = x[2] * x[2] - x[3], d = 1 - x[2];
  return 100 * a * a + b * b + 90 * c * c + d * d +
         10.1 * ((x[1] - 1) * (x[1] - 1) + (x[3] - 1) * (x[3] - 1)) +
         19.8 * (x[1] - 1) * (x[3] - 1);
}
void WoodGrad(const double* x, int, double* g) {
  const double a = x[0] * x[0] - x[1], c = x[2] * x[2] - x[3];
  g[0] = 400 * x[0] * a - 2 * (1 - x[0]);
  g[1] = -200 * a + 20.2 * (x[1] - 1) + 19.8 * (x[3] - 1);
  g[2] = 360 * x[2] * c - 2 * (1 - x[2]);
  g[3] = -180 * c + 20.2 * (x[3] - 1) + 19.8 * (x[1] - 1);
}

std::vector<double> Repeat(std::vector<double> v, int times) {
  std::vector<double> r;
  for (int k = 0; k < times; ++k) r.insert(r.end(), v.begin(), v.end());
  return r;
}

bool Finite(const double* x, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

}  // namespace

const std::vector<TestProblem>& StandardProblems() {
  // Built once, on the first call, so pointers to its elements stay valid for counter.problem.
  static const std::vector<TestProblem> problems{
      {"rosenbrock", {-1.2, 1}, {1, 1}, Rosenbrock, RosenbrockGrad},
      {"extended_rosenbrock", Repeat({-1.2, 1}, 5), Repeat({1, 1}, 5), Rosenbrock,
       RosenbrockGrad},
      {"powell_singular", {3, -1, 0, 1}, {0, 0, 0, 0}, Powell, PowellGrad},
      {"helical_valley", {-1, 0, 0}, {1, 0, 0}, Helix, HelixGrad},
      {"wood", {-3, -1, -3, -1}, {1, 1, 1, 1}, Wood, WoodGrad},
  };
  return problems;
}

void CountingObjective(int* n, double* x, double* f) {
  ++counter.evaluations;
  if (!Finite(x, *n)) ++counter.nonFiniteArguments;
  *f = counter.problem->f(x, *n);
}

void CountingValueGradient(int* n, double* x, double* f, double* g) {
  ++counter.evaluations;
  // Counts calls, not elements: several non-finite entries in x add one.
  if (!Finite(x, *n)) ++counter.nonFiniteArguments;
  *f = counter.problem->f(x, *n);
  counter.problem->grad(x, *n, g);
}
