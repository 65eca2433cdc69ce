// How the minimisers behave off the smooth path: their settings, unusable
// objective values, stop requests, maximum steps, the theta kinds that ZUDOD
// keeps fixed, and the Hessian starts they keep between calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "driver/EarlyStop.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "tests/minimise/MinimiserRuns.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

class MinimiserBehaviour : public ::testing::Test {
 protected:
  void SetUp() override { ResetMinimiserState(); }
  void TearDown() override {
    earlystop_detail::stop.store(false);
    ResetMinimiserState();
  }
};

// Objectives of one or two variables, chosen per test through this table.
struct Scripted {
  double (*f)(const double* x) = nullptr;
  long calls = 0;
  long nonFinite = 0;
  long stopAfter = -1;  // request a stop of this process after so many calls
};
Scripted script;

void ScriptedObjective(int* n, double* x, double* f) {
  ++script.calls;
  for (int i = 0; i < *n; ++i)
    if (!std::isfinite(x[i])) ++script.nonFinite;
  *f = script.f(x);
  if (script.stopAfter >= 0 && script.calls >= script.stopAfter) earlystop_detail::stop.store(true);
}

struct Call {
  std::vector<double> x, xp, gp, gc, hess, hdiag, p, sx, w1, w2, w3, typx;
  double fp = 0, fscale = 1, gradtol = 0, stepmax = 0, steptol = 0, dlt = 0;
  int ndigit = 0, itnlimit = 150, icentral = 0, itrmcd = 0, method = 0, iexp = 0, iagflg = 0,
      iahflg = 0;
  explicit Call(std::vector<double> start) : x(start) {
    int n = (int)x.size();
    for (auto* v : {&xp, &gp, &gc, &hdiag, &p, &sx, &w1, &w2, &w3, &typx}) v->assign(n, 0.0);
    hess.assign(n * n, 0.0);
    dfault(&n, x.data(), typx.data(), &fscale, &method, &iexp, &ndigit, &itnlimit, &iagflg,
           &iahflg, &dlt, &gradtol, &stepmax, &steptol);
    stepmax = 0;
  }
  void Umdriver() {
    int n = (int)x.size();
    umdriver(&n, x.data(), ScriptedObjective, d1fcn, typx.data(), &fscale, &ndigit, &itnlimit,
             &icentral, &gradtol, &stepmax, &steptol, xp.data(), &fp, gp.data(), &itrmcd,
             hess.data(), hdiag.data(), gc.data(), p.data(), sx.data(), w1.data(), w2.data(),
             w3.data());
  }
  void Umdriverb(int analytic = 0, MinValueGradient valueAndGradient = d1fcn) {
    int n = (int)x.size();
    umdriverb(&n, x.data(), ScriptedObjective, valueAndGradient, typx.data(), &fscale, &ndigit,
              &itnlimit,
              &icentral, &gradtol, &stepmax, &steptol, xp.data(), &fp, gp.data(), &itrmcd,
              hess.data(), hdiag.data(), gc.data(), p.data(), sx.data(), w1.data(), &analytic);
  }
};

void Use(double (*f)(const double*)) { script = Scripted{f}; }

TEST_F(MinimiserBehaviour, DefaultsAndTheirNormalisation) {
  int n = 2, method, iexp, ndigit, itnlimit, iagflg, iahflg;
  double x[2] = {3, 4}, typx[2], sx[2], fscale, dlt, gradtol, stepmax, steptol;
  dfault(&n, x, typx, &fscale, &method, &iexp, &ndigit, &itnlimit, &iagflg, &iahflg, &dlt,
         &gradtol, &stepmax, &steptol);
  EXPECT_EQ(typx[0], 1);
  EXPECT_EQ(fscale, 1);
  EXPECT_EQ(ndigit, -1);
  EXPECT_EQ(itnlimit, 150);
  EXPECT_NEAR(gradtol, 1.70998e-5, 1e-10);
  EXPECT_EQ(stepmax, 0.5);
  EXPECT_NEAR(steptol, 7.0711e-8, 1e-12);
  double epsm = 2.22e-16;
  struct Row {
    double typ0, typ1, fscale, stepmax, x0, x1;
    double wantTyp0, wantTyp1, wantFscale, wantStepmax;
  } rows[] = {
      {0, -2, 0, 0, 3, 8, 1, 2, 1, 5000},  // |(3, 8/2)| = 5
      {1, 1, -4, 0, 0, 0, 1, 1, 4, 1000},
      {1, 1, 1, 0, kNaN, 0, 1, 1, 1, 1000},
      {1, 1, 1, 0.5, 3, 4, 1, 1, 1, 0.5},
  };
  for (const Row& r : rows) {
    double t[2] = {r.typ0, r.typ1}, xx[2] = {r.x0, r.x1}, fs = r.fscale, sm = r.stepmax;
    int nd = 0;
    uminck(&n, xx, t, sx, &fs, &gradtol, &itnlimit, &nd, &epsm, &sm);
    EXPECT_EQ(t[0], r.wantTyp0);
    EXPECT_EQ(t[1], r.wantTyp1);
    EXPECT_EQ(sx[1], 1 / r.wantTyp1);
    EXPECT_EQ(fs, r.wantFscale);
    EXPECT_EQ(sm, r.wantStepmax);
    EXPECT_EQ(nd, 15);
  }
}

TEST_F(MinimiserBehaviour, UnusableStartValueRevertsToWhatTheCallerPassed) {
  Use([](const double*) { return 1e61; });
  Call c({2.5, -1});
  c.fp = 123;
  c.gc = {7, 8};
  testing::internal::CaptureStdout();
  c.Umdriver();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(c.itrmcd, 7);
  EXPECT_EQ(c.x, (std::vector<double>{2.5, -1}));
  EXPECT_EQ(c.xp, (std::vector<double>{2.5, -1}));
  EXPECT_EQ(c.fp, 123);
  EXPECT_EQ(c.gc, (std::vector<double>{7, 8}));
  EXPECT_EQ(script.calls, 1);
  EXPECT_NE(out.find(" Function value became out of range.\n"), std::string::npos);
  EXPECT_NE(out.find(" Solution vector, function value and gradient were reverted to last good "
                     "values.\n"),
            std::string::npos);
}

TEST_F(MinimiserBehaviour, NonFiniteStartIsNeverHandedToTheObjective) {
  Use([](const double* x) { return x[0] * x[0]; });
  Call c({kNaN});
  c.fp = 5;
  testing::internal::CaptureStdout();
  c.Umdriver();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(c.itrmcd, 7);
  EXPECT_EQ(script.calls, 0);
  Call b({std::numeric_limits<double>::infinity()});
  b.Umdriverb();
  EXPECT_EQ(script.calls, 0);
  EXPECT_GE(b.itrmcd, 1);
}

// Unusable values beyond a wall at x = 2 on the way to the minimum at 5:
// the line searches back off, the gradients cope, and neither minimiser
// returns a point or value that is not finite.
TEST_F(MinimiserBehaviour, UnusableValuesBeyondAWallAreAvoided) {
  auto walled = [](const double* x) { return x[0] < 2 ? (x[0] - 5) * (x[0] - 5) : kNaN; };
  for (bool b : {false, true}) {
    SCOPED_TRACE(b ? "umdriverb" : "umdriver");
    ResetMinimiserState();
    Use(walled);
    Call c({0});
    testing::internal::CaptureStdout();
    b ? c.Umdriverb() : c.Umdriver();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::isfinite(c.xp[0]));
    EXPECT_LT(c.xp[0], 2);
    EXPECT_GT(c.xp[0], 1.5);  // it does get close to the wall
    EXPECT_TRUE(std::isfinite(c.fp));
    EXPECT_EQ(script.nonFinite, 0);
    EXPECT_GE(c.itrmcd, 1);
    EXPECT_LE(c.itrmcd, b ? 5 : 7);
  }
}

TEST_F(MinimiserBehaviour, ForwardDifferenceFailureAtTheStartTakesTheOtherSide) {
  // Unusable just above the start point, where the forward step lands: the
  // difference is taken below it. Unusable on both sides: the start gradient
  // is a central difference, whose longer steps reach usable values.
  struct Case {
    double (*f)(const double*);
    bool central;
  } cases[] = {
      {[](const double* x) {
         return (x[0] > 3 && x[0] < 3 + 1e-6) ? kNaN : (x[0] - 1) * (x[0] - 1);
       },
       false},
      {[](const double* x) {
         return (x[0] != 3 && std::fabs(x[0] - 3) < 1e-6) ? kNaN : (x[0] - 1) * (x[0] - 1);
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.central);
    ResetMinimiserState();
    Use(k.f);
    Call c({3});
    testing::internal::CaptureStdout();
    c.Umdriver();
    const std::string out = testing::internal::GetCapturedStdout();
    // Central differences before the first iteration: at the start.
    const std::size_t central = out.find(" computing central difference gradient");
    const std::size_t iteration = out.find("itotaliter,itncnt,stepmax=");
    ASSERT_NE(iteration, std::string::npos);
    EXPECT_EQ(central < iteration, k.central) << out;
    EXPECT_EQ(c.icentral, 0);
    EXPECT_NEAR(c.xp[0], 1, 1e-5);
    EXPECT_TRUE(c.itrmcd == 1 || c.itrmcd == 2);
  }
}

// The analytic value and gradient of (x - 1)^2 + 3 y^2, which cannot be
// formed for x > 1.5 (a model whose gradient run fails where its plain run
// does not, say).
void AnalyticFailingBeyond(int*, double* x, double* f, double* g) {
  if (x[0] > 1.5) {
    *f = g[0] = g[1] = kNaN;
    return;
  }
  *f = (x[0] - 1) * (x[0] - 1) + 3 * x[1] * x[1];
  g[0] = 2 * (x[0] - 1);
  g[1] = 6 * x[1];
}

TEST_F(MinimiserBehaviour, AnalyticGradientThatCannotBeFormedFallsBackOnDifferences) {
  // From (4, 1) the analytic routine fails at the start and at the first
  // points the line searches accept: the objective and its difference
  // gradient stand in, and the sub-problem minimiser still reaches (1, 0).
  Use([](const double* x) { return (x[0] - 1) * (x[0] - 1) + 3 * x[1] * x[1]; });
  Call c({4, 1});
  c.Umdriverb(1, AnalyticFailingBeyond);
  EXPECT_NEAR(c.xp[0], 1, 1e-4);
  EXPECT_NEAR(c.xp[1], 0, 1e-4);
  EXPECT_TRUE(std::isfinite(c.fp));
  EXPECT_GE(script.calls, 3);  // the objective stood in for the analytic routine
}

TEST_F(MinimiserBehaviour, DifferencePointsThatCannotBeEvaluatedAreRejected) {
  // f = (x - 1)^2 with unusable values (a model that cannot be evaluated
  // there, say) in a band next to x = 2 that the difference steps from 2
  // reach: a rejected difference point is replaced by the one on the other
  // side (the slope 2, one-sided). With both sides rejected the sub-problem
  // minimiser's slope is not a number rather than made up, and the
  // fixed-effect minimiser's gradients give up as on any unusable value.
  struct Case {
    const char* band;
    double (*f)(const double*);
    bool slope;
  } cases[] = {
      {"above",
       [](const double* x) {
         return x[0] > 2 && x[0] < 2 + 1e-4 ? kNaN : (x[0] - 1) * (x[0] - 1);
       },
       true},
      {"below",
       [](const double* x) {
         return x[0] < 2 && x[0] > 2 - 1e-4 ? kNaN : (x[0] - 1) * (x[0] - 1);
       },
       true},
      {"both sides",
       [](const double* x) {
         return x[0] != 2 && std::fabs(x[0] - 2) < 1e-4 ? kNaN : (x[0] - 1) * (x[0] - 1);
       },
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.band);
    Use(k.f);
    int n = 1;
    double xc = 2, fc = 1, sx = 1, rnoise = 1e-15, g = 0;
    fdgradb(&n, &xc, ScriptedObjective, &fc, &sx, &rnoise, &g);
    EXPECT_TRUE(k.slope ? std::fabs(g - 2) < 1e-6 : std::isnan(g)) << g;
    cdgradb(&n, &xc, ScriptedObjective, &sx, &rnoise, &g);
    EXPECT_TRUE(k.slope ? std::fabs(g - 2) < 1e-4 : std::isnan(g)) << g;
    EXPECT_EQ(xc, 2);
    int iswitch = 0, iretcd = -1;
    g = 7;
    testing::internal::CaptureStdout();
    fdgrad(&n, &xc, ScriptedObjective, &fc, &sx, &rnoise, &g, &iswitch);
    EXPECT_EQ(iswitch, k.slope ? 0 : 1);
    EXPECT_NEAR(g, k.slope ? 2 : 7, 1e-6);
    g = 7;
    cdgrad(&n, &xc, ScriptedObjective, &sx, &rnoise, &g, &iretcd);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(iretcd, k.slope ? -1 : 2);
    EXPECT_NEAR(g, k.slope ? 2 : 7, 1e-4);
    EXPECT_EQ(xc, 2);
  }
  // Started just below such a band, the sub-problem minimiser still finds
  // the minimum.
  Use(cases[0].f);
  Call b({2 - 1e-9});
  b.Umdriverb();
  EXPECT_NEAR(b.xp[0], 1, 1e-4);
  EXPECT_TRUE(b.itrmcd >= 1 && b.itrmcd <= 3) << b.itrmcd;
}

TEST_F(MinimiserBehaviour, FailedForwardDifferenceAfterAStepIsNotConvergence) {
  // The first step (capped at 2) lands on x = 2, where the forward step of
  // the gradient meets unusable values: the minimiser goes on with the
  // previous gradient rather than a zero one that would pass the gradient
  // test at a point far from the minimum at 10.
  Use([](const double* x) {
    return (x[0] > 2 + 1e-9 && x[0] < 2 + 1e-6) ? kNaN : (x[0] - 10) * (x[0] - 10);
  });
  Call c({0});
  c.stepmax = 2;
  testing::internal::CaptureStdout();
  c.Umdriver();
  testing::internal::GetCapturedStdout();
  EXPECT_NEAR(c.xp[0], 10, 1e-4);
  EXPECT_TRUE(c.itrmcd == 1 || c.itrmcd == 2) << c.itrmcd;
}

TEST_F(MinimiserBehaviour, MaximumStepsEnlargeTheStepOrEndTheSubProblem) {
  // f = -10 x decreases without end: every Newton step is longer than the
  // maximum step. The iteration limit ends the fourth iteration before its
  // maximum-step rule.
  Use([](const double* x) { return -10 * x[0]; });
  Call a({0});
  a.stepmax = 1;
  a.itnlimit = 4;
  testing::internal::CaptureStdout();
  a.Umdriver();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(a.itrmcd, 4);
  EXPECT_DOUBLE_EQ(a.stepmax, 3.375);
  for (const char* count : {" iconsecmax=           1 stepmax=", " iconsecmax=           2 stepmax=",
                            " iconsecmax=           3 stepmax="})
    EXPECT_NE(out.find(count), std::string::npos) << count;

  Use([](const double* x) { return -10 * x[0]; });
  Call b({0});
  b.stepmax = 1;
  b.Umdriverb();
  EXPECT_EQ(b.itrmcd, 5);
  EXPECT_EQ(b.stepmax, 1);  // never enlarged
  EXPECT_NEAR(b.xp[0], 20, 1e-9);
}

TEST_F(MinimiserBehaviour, SubProblemStopRequestNeverReadsAsConvergence) {
  Use([](const double* x) { return (x[0] - 1) * (x[0] - 1) + 3 * x[1] * x[1]; });
  for (long after : {1L, 2L, 4L, 9L}) {
    SCOPED_TRACE(after);
    script.calls = 0;
    script.stopAfter = after;
    earlystop_detail::stop.store(false);
    Call c({4, 1});
    c.itrmcd = 1;  // left from an earlier converged call
    c.Umdriverb();
    EXPECT_EQ(c.itrmcd, 0);
    EXPECT_EQ(script.calls, after);  // nothing evaluated after the request
  }
}

TEST_F(MinimiserBehaviour, SubProblemLineSearchEndsWhenTheStepWouldVanish) {
  // Every trial point is worse than the start: the sub-problem's search ends
  // once its next step length would fall below 1e-6, before its ninth point,
  // and leaves its last trial point; umdriver's search uses all nine and
  // returns to the start.
  Use([](const double*) { return 1.0; });
  int n = 1, mxtake = 0, iretcd = 0, icentral = 0;
  double xc = 0, fc = 0, g = -1, sx = 1, stepmax = 10, steptol = 1e-20;
  double p = 1, xp = 0, fp = 0;
  linesearchb(&n, &xc, &fc, &g, &p, &xp, &fp, ScriptedObjective, &mxtake, &iretcd, &stepmax,
              &steptol, &sx);
  EXPECT_EQ(iretcd, 1);
  EXPECT_LT(script.calls, 9);
  EXPECT_NE(xp, xc);
  script.calls = 0;
  p = 1;
  linesearch(&n, &xc, &fc, &g, &p, &xp, &fp, ScriptedObjective, &mxtake, &iretcd, &stepmax,
             &steptol, &sx, &icentral);
  EXPECT_EQ(iretcd, 1);
  EXPECT_EQ(script.calls, 9);
  EXPECT_EQ(xp, xc);
  EXPECT_EQ(fp, fc);
}

TEST_F(MinimiserBehaviour, ThetasThatZudodKeepsFixedNeverMove) {
  Use([](const double* x) { return (x[0] - 1) * (x[0] - 1) + (x[1] - 2) * (x[1] - 2); });
  GlobalVariables& g = global_variables;
  g.idengine = 1;
  zudodlocalvariables.insidenpsir = 1;
  zudodlocalvariables.itypetheta.create("itypetheta", 2);
  zudodlocalvariables.itypetheta(1) = 3;
  zudodlocalvariables.itypetheta(2) = 1;
  for (int central : {0, -1}) {
    Call c({5, 5});
    c.icentral = central;
    testing::internal::CaptureStdout();
    c.Umdriverb();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.xp[0], 5);
    EXPECT_NEAR(c.xp[1], 2, 1e-5);
    EXPECT_EQ(out.rfind(" NPsir start obj.value= ", 0), 0u) << out;
  }
  EXPECT_GT(g.icountgrad, 2);
}

// The sub-problem keeps its final factor per subject and starts from it:
// on a quadratic whose exact Hessian factor is stored, the first Newton
// step is the minimiser.
TEST_F(MinimiserBehaviour, SubjectFactorIsStoredAndReused) {
  GlobalVariables& g = global_variables;
  g.leneta = 2;
  g.nsub = 3;
  g.izub = 2;
  g.cholsub.create("cholsub", 3, 3);
  // f = 2 (x1 - 1)^2 + (x1 - 1)(x2 + 1) + 5 (x2 + 1)^2: Hessian [[4, 1], [1, 10]].
  auto quad = [](const double* x) {
    const double a = x[0] - 1, b = x[1] + 1;
    return 2 * a * a + a * b + 5 * b * b;
  };
  Use(quad);
  g.iblupopt = 1;
  Call first({3, 2});
  first.Umdriverb();
  ASSERT_TRUE(first.itrmcd == 1 || first.itrmcd == 2);
  const long fresh = script.calls;
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(g.cholsub(k, 1), 0);
    EXPECT_EQ(g.cholsub(k, 3), 0);
  }
  EXPECT_EQ(g.cholsub(1, 2), first.hess[0]);  // packed (1,1), (2,1), (2,2)
  EXPECT_EQ(g.cholsub(2, 2), first.hess[1]);
  EXPECT_EQ(g.cholsub(3, 2), first.hess[3]);

  // Store the exact factor of [[4, 1], [1, 10]] and start from it.
  g.cholsub(1, 2) = 2;
  g.cholsub(2, 2) = 0.5;
  g.cholsub(3, 2) = std::sqrt(10 - 0.25);
  g.iblupopt = 0;
  g.ibluphess = 1;
  Use(quad);
  Call warm({3, 2});
  warm.Umdriverb();
  EXPECT_LT(script.calls, fresh);
  EXPECT_NEAR(warm.xp[0], 1, 1e-6);
  EXPECT_NEAR(warm.xp[1], -1, 1e-6);

  // A subject never stored (zeros) starts from diag(sx^2) as usual.
  g.izub = 3;
  Use(quad);
  Call unstored({3, 2});
  unstored.Umdriverb();
  EXPECT_EQ(script.calls, fresh);
}

TEST_F(MinimiserBehaviour, FixedEffectMinimiserWarmStartsFromItsLastHessian) {
  auto quad = [](const double* x) {
    const double a = x[0] - 1, b = x[1] + 1;
    return 2 * a * a + a * b + 50 * b * b;
  };
  GlobalVariables& g = global_variables;
  g.numprocs = 1;
  foceenginevariables.hesswork.create("hesswork", 2, 2);
  foceenginevariables.ilbopt = 1;
  Use(quad);
  Call first({3, 2});
  testing::internal::CaptureStdout();
  first.Umdriver();
  ASSERT_EQ(foceenginevariables.ilbhess, 1);
  const long fresh = script.calls;
  Use(quad);
  Call again({3, 2});
  again.Umdriver();
  testing::internal::GetCapturedStdout();
  EXPECT_LT(script.calls, fresh);
  EXPECT_NEAR(again.xp[0], 1, 1e-5);
  EXPECT_NEAR(again.xp[1], -1, 1e-5);
}

TEST(CholSubStore, PacksTheLeadingBlockColumnByColumn) {
  ResetMinimiserState();
  GlobalVariables& g = global_variables;
  g.leneta = 2;
  g.izub = 1;
  g.cholsub.create("cholsub", 3, 1);
  int n = 3;  // a caller's matrix larger than leneta
  std::vector<double> m = {1, 2, 9, 9, 3, 9, 9, 9, 9};
  putcholsub(m.data(), &n);
  EXPECT_EQ(g.cholsub(1, 1), 1);
  EXPECT_EQ(g.cholsub(2, 1), 2);
  EXPECT_EQ(g.cholsub(3, 1), 3);
  std::vector<double> back(9, 7.0);
  getcholsub(&n, back.data());
  EXPECT_EQ(back, (std::vector<double>{1, 2, 0, 0, 3, 0, 0, 0, 0}));
  ResetMinimiserState();
}

}  // namespace
