// The weight optimiser against the fixed point of a plain EM for the same
// maximum-likelihood problem, whose optimality is certified independently by
// the gradient bound LL* - LL(x) <= nsub (max_j price_j - 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "driver/ModelException.h"
#include "engines/conditional/Nonparametric.h"

namespace {

struct Problem {
  int ns, np;
  std::vector<double> psi;  // ns x np, column-major
  double at(int i, int j) const { return psi[(std::size_t)j * ns + i]; }
};

Problem RandomProblem(int ns, int np, unsigned seed) {
  Problem p{ns, np, std::vector<double>((std::size_t)ns * np)};
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (double& v : p.psi) v = u(gen);
  return p;
}

double LogLik(const Problem& p, const std::vector<double>& x) {
  double ll = 0;
  for (int i = 0; i < p.ns; ++i) {
    double s = 0;
    for (int j = 0; j < p.np; ++j) s += p.at(i, j) * x[j];
    ll += std::log(s);
  }
  return ll;
}

// EM updates until the certified distance to the optimum is below tol;
// returns the certified bound reached.
double EmWeights(const Problem& p, std::vector<double>& x, double tol) {
  x.assign(p.np, 1.0 / p.np);
  std::vector<double> ptx(p.ns), price(p.np);
  double bound = 1e300;
  for (long it = 0; it < 2000000 && bound > tol; ++it) {
    for (int i = 0; i < p.ns; ++i) {
      double s = 0;
      for (int j = 0; j < p.np; ++j) s += p.at(i, j) * x[j];
      ptx[i] = s;
    }
    double pmax = 0;
    for (int j = 0; j < p.np; ++j) {
      double s = 0;
      for (int i = 0; i < p.ns; ++i) s += p.at(i, j) / ptx[i];
      price[j] = s / p.ns;
      pmax = std::max(pmax, price[j]);
    }
    bound = p.ns * (pmax - 1);
    for (int j = 0; j < p.np; ++j) x[j] *= price[j];
  }
  return bound;
}

struct Result {
  std::vector<double> x, dual, price;
  double fobj = 0, gap = 0;
};

Result Solve(const Problem& p, double start = 0.0) {
  Result r{std::vector<double>(p.np, start), std::vector<double>(p.ns),
           std::vector<double>(p.np)};
  int np = p.np, ns = p.ns;
  primaldual(p.psi.data(), &np, &ns, r.x.data(), r.dual.data(), r.price.data(), &r.fobj, &r.gap);
  return r;
}

TEST(PrimalDual, MatchesCertifiedEmOnRandomMatrix) {
  const Problem p = RandomProblem(50, 100, 12345);
  std::vector<double> xem;
  const double bound = EmWeights(p, xem, 1e-10);
  ASSERT_LT(bound, 1e-9);
  const double llem = LogLik(p, xem);

  const Result r = Solve(p);
  double sum = 0;
  for (double v : r.x) {
    EXPECT_GE(v, 0.0);
    sum += v;
  }
  EXPECT_NEAR(sum, 1.0, 1e-14);
  const double ll = LogLik(p, r.x);
  EXPECT_NEAR(ll, llem, 1e-8 * std::fabs(llem));
  EXPECT_NEAR(r.fobj, llem, 1e-8 * std::fabs(llem));
  EXPECT_LE(r.gap, 1e-10);
  // Optimality conditions: no price above 1, price 1 wherever weight lies.
  for (int j = 0; j < p.np; ++j) {
    EXPECT_LE(r.price[j], 1 + 1e-7) << j;
    if (r.x[j] > 0) {
      EXPECT_NEAR(r.price[j], 1.0, 1e-7) << j;
    }
  }
  // Dual variables are 1 / (nsub (psi x)_i) of the returned weights.
  for (int i = 0; i < p.ns; ++i) {
    double s = 0;
    for (int j = 0; j < p.np; ++j) s += p.at(i, j) * r.x[j];
    EXPECT_NEAR(r.dual[i], 1.0 / (p.ns * s), 1e-15 * r.dual[i] * 10);
  }
}

TEST(PrimalDual, StartingWeightsHaveNoInfluence) {
  const Problem p = RandomProblem(20, 40, 7);
  const Result a = Solve(p, 0.0), b = Solve(p, 123.0);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.fobj, b.fobj);
}

TEST(PrimalDual, OneSupportPointTakesAllWeight) {
  const Problem p = RandomProblem(5, 1, 3);
  const Result r = Solve(p);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_NEAR(r.fobj, LogLik(p, r.x), 1e-12);
}

// Two points, one of which no subject supports better: the optimum puts all
// weight on the dominating point (closed form).
TEST(PrimalDual, DominatedPointGetsZeroWeight) {
  Problem p{3, 2, {1.0, 0.5, 0.8, 0.2, 0.1, 0.3}};
  const Result r = Solve(p);
  EXPECT_EQ(r.x[1], 0.0);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_NEAR(r.fobj, std::log(1.0 * 0.5 * 0.8), 1e-9);
}

TEST(PrimalDual, RefusesBadInput) {
  struct Case {
    const char* what;
    int ns, np;
    double fill, special;
  };
  const Case cases[] = {
      {"negative entry", 3, 4, 0.5, -1e-300},
      {"zero row", 3, 4, 0.5, 0.0},
      {"NaN entry", 3, 4, 0.5, NAN},
      {"too many subjects", kNparMaxSubjects + 1, 1, 0.5, 0.5},
      {"too many points", 1, kNparMaxPoints + 1, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    Problem p{c.ns, c.np, std::vector<double>((std::size_t)c.ns * c.np, c.fill)};
    if (std::string(c.what) == "zero row")
      for (int j = 0; j < c.np; ++j) p.psi[(std::size_t)j * c.ns + 1] = 0.0;
    else
      p.psi[1 % p.psi.size()] = c.special;
    EXPECT_THROW(Solve(p), CModelException*) << c.what;
  }
}

TEST(PrimalDual, SizeLimitsAreInclusive) {
  const Problem p = RandomProblem(kNparMaxSubjects, 1, 1);
  EXPECT_EQ(Solve(p).x[0], 1.0);
}

}  // namespace
