// The standard errors beside thetas held at their values by equal bounds
// (a /fixef line "name, v, v, v"), and the warning of Hessian entries whose
// step search ended outside its target.
#include <cmath>
#include <string>
#include <vector>

#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "engine/HessianSteps.h"
#include "engine/ThetaBounds.h"
#include "mutil/MissingValue.h"
#include "tests/engine/StdErrTestSupport.h"

namespace {

GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

const std::vector<double> kPoint = {0.1, 0.2, 0.3};
const Matrix kA = {{4, 1, 0.5}, {1, 3, -0.2}, {0.5, -0.2, 2}};
const Matrix kFlatInFirst = {{0, 0, 0}, {0, 3, -0.2}, {0, -0.2, 2}};

// The rows and columns 2 and 3 of m.
Matrix Lower2(const Matrix& m) { return {{m[1][1], m[1][2]}, {m[2][1], m[2][2]}}; }

// The information of the quadratic's five subjects by their scores, the
// gradients A (x - m_s) of their terms.
Matrix ScoreInformation(const Matrix& a, const std::vector<double>& x) {
  Matrix sum(3, std::vector<double>(3, 0.0));
  for (const auto& m : quadraticModel.centres) {
    std::vector<double> s(3, 0.0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i] += a[i][j] * (x[j] - m[j]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sum[i][j] += s[i] * s[j];
  }
  return sum;
}

// Theta 1 held at its value: its row and column of the covariance are 0 and
// the others' block is the inverse of the information without it (the
// Hessian 5 A, or the scores' sum of outer products), for the Hessian, the
// scores and the sandwich; also where theta 1 does not enter the objective
// at all, which left the whole Hessian singular. The bound test takes it
// for no theta at a bound: the step goes on.
TEST_F(StdErrTest, AHeldThetaTakesNoPartInTheCovariance) {
  for (const Matrix& a : {kA, kFlatInFirst}) {
    for (int kind : {0, 2, 1}) {
      SCOPED_TRACE(kind);
      QuadraticModelAt(a, kPoint);
      g.thetalo(1) = g.thetahi(1) = kPoint[0];
      Run(kind, kPoint);
      ASSERT_EQ(g.stderrbound, 0);
      const EngineArray<double>& cov = kind == 0   ? se.hesscovparam_ext
                                       : kind == 2 ? se.scorecovparam_ext
                                                   : se.sandcovparam_ext;
      for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(cov(1, i), 0.0) << i;
        EXPECT_EQ(cov(i, 1), 0.0) << i;
      }
      Matrix h = a;
      for (auto& row : h)
        for (double& v : row) v *= 5;
      const Matrix hinv = Inverse(Lower2(h));
      const Matrix sinv = Inverse(Lower2(ScoreInformation(a, kPoint)));
      const Matrix sandwich = Product(Product(hinv, Lower2(ScoreInformation(a, kPoint))), hinv);
      const Matrix want = kind == 0 ? hinv : kind == 2 ? sinv : sandwich;
      // The scores are forward differences of the subjects' terms, with
      // their truncation error; the Hessian of a quadratic is exact.
      const double tolerance = kind == 0 ? 1e-7 : 2e-3;
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
          EXPECT_NEAR(cov(i + 2, j + 2), want[i][j], tolerance * std::fabs(want[i][i])) << i << j;
      // The table the report reads: a variance of 0 first, the others'.
      EXPECT_EQ(Table(kind + 1, 1, 1), 0.0);
      EXPECT_GT(Table(kind + 1, 2, 2), 0.0);
      ResetEngineState();
    }
  }
}

// The quadratic of five subjects, not a number where the third parameter
// lies more than 0.001 from its estimate: its curvature (10) asks for a step
// of 0.055, which the search cannot take. Noise of 1e-8, as re-estimated
// random effects leave it, keeps the first, tiny step from being confirmed.
void ShortReach(int* /*n*/, double* x, double* f) {
  if (std::fabs(x[2] - kPoint[2]) > 1e-3) {
    *f = std::nan("");
    return;
  }
  const double t = std::sin((x[0] + 3 * x[1] + 7 * x[2]) * 7919.123) * 43758.5453;
  double s = 100 + 1e-8 * (t - std::floor(t) - 0.5);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += 2.5 * (x[i] - kPoint[i]) * kA[i][j] * (x[j] - kPoint[j]);
  *f = s;
}

// Out of retries, the search keeps the third parameter's last usable step,
// whose change falls far short of its target: its standard error comes from
// a step outside its target, and the warning names it, once. The whole
// quadratic warns of nothing.
TEST_F(StdErrTest, StepsOutsideTheirTargetAreNamed) {
  for (bool shortReach : {false, true}) {
    QuadraticModelAt(kA, kPoint);
    if (shortReach) {
      stderrobjectives.firstorder = ShortReach;
      stderrobjectives.conditionalhessian = ShortReach;
    }
    Run(0, kPoint);
    ASSERT_EQ(g.infohess, 0);
    const double want = Inverse(kA)[2][2] / 5;
    EXPECT_NEAR(se.hesscovparam_int(3, 3), want, (shortReach ? 0.05 : 1e-6) * want);
    if (!shortReach) {
      EXPECT_TRUE(g.enginewarnings.empty());
      EXPECT_TRUE(hessiansteps::NotedSteps().empty());
    } else {
      ASSERT_EQ(g.enginewarnings.size(), 1u);
      EXPECT_EQ(g.enginewarnings[0].rfind("Standard errors: the standard error of p3 comes from "
                                          "a difference step outside its target",
                                          0),
                0u)
          << g.enginewarnings[0];
      EXPECT_NE(ReadFileText("tarvex7engine.log").find("Warning: Standard errors: the standard "
                                                       "error of p3 comes from"),
                std::string::npos);
    }
    ResetEngineState();
  }
}

// A theta is held when both its bounds are present and equal; a bound is
// absent when it is the missing-value marker or of magnitude 1e10 or more,
// and present when it is not a number. The held theta takes no part in the
// information (isolated, then cleared), whatever its row held.
TEST_F(StdErrTest, HeldThetasAndAbsentBounds) {
  QuadraticModelAt(kA, kPoint);
  const double nan = std::nan("");
  struct Case {
    double lo, hi;
    bool held;
  } const cases[] = {
      {0.1, 0.1, true},           {0.1, 0.2, false},   {MISSING_VALUE, MISSING_VALUE, false},
      {-1e10, -1e10, false},      {1e10, 1e10, false}, {-9.9e9, -9.9e9, true},
      {nan, nan, false},          {0, 0, true},        {-1e100, 1e100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
    g.thetalo(1) = c.lo;
    g.thetahi(1) = c.hi;
    EXPECT_EQ(thetaheld(1), c.held);
  }
  EXPECT_FALSE(thetaheld(0));
  EXPECT_FALSE(thetaheld(4));
  for (double b : {MISSING_VALUE, 1e10, -1e10, 1e100, -1e100}) EXPECT_TRUE(nobound(b)) << b;
  for (double b : {0.0, 9.99e9, -9.99e9, nan}) EXPECT_FALSE(nobound(b)) << b;

  g.thetalo(2) = g.thetahi(2) = kPoint[1];
  const std::vector<int> held = thetaswithoutstderr();
  ASSERT_EQ(held, std::vector<int>({2}));
  std::vector<double> a = {4, 1, 0.5, 1, 3, -0.2, 0.5, -0.2, 2};
  isolatethetas(held, a.data(), 3, 3);
  EXPECT_EQ(a, std::vector<double>({4, 0, 0.5, 0, 1, 0, 0.5, 0, 2}));
  clearthetas(held, a.data(), 3, 3);
  EXPECT_EQ(a, std::vector<double>({4, 0, 0.5, 0, 0, 0, 0.5, 0, 2}));
  ResetEngineState();
}

}  // namespace
