// The curvature-chosen difference steps of the Laplacian engine's minimiser,
// on quadratics whose gradients and curvatures are known in closed form: a
// central difference notes each entry's curvature (none where the second
// difference is lost in the noise), the forward step is the one at which
// the curvature's error equals the noise's, never longer than the standard
// step nor shorter than its floor, and along a steeply curved entry the
// forward gradient then errs by the noise's share rather than by half the
// curvature times the standard step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/GradientSteps.h"

namespace {

using gradientsteps::Curvatures;
using gradientsteps::Noise;

// f(x) = sum_i c_i (x_i - 1)^2 / 2 + offset, with x_i in [0, 2]: the
// curvatures c_i, the gradient c_i (x_i - 1).
std::vector<double> quadCurvatures;
double quadOffset = 0;

void Quadratic(int* n, double* x, double* f) {
  double s = quadOffset;
  for (int i = 0; i < *n; ++i) s += 0.5 * quadCurvatures[i] * (x[i] - 1) * (x[i] - 1);
  *f = s;
}

TEST(GradientSteps, CentralDifferencesNoteTheCurvatureOfEachEntryAboveTheNoise) {
  // A curvature of 1e5 (a rate constant strongly determined by its data), a
  // moderate one, and one whose second difference is lost in the noise of
  // an objective of size 500.
  quadCurvatures = {1e5, 200.0, 1e-12};
  quadOffset = 500;
  int n = 3, ret = 0;
  std::vector<double> x = {1.01, 0.5, 1.3}, g(3), sx = {1 / 0.19, 1, 1};
  double rnoise = 1e-7, f = 0;
  Quadratic(&n, x.data(), &f);
  Curvatures curv;
  curv.Forget(n);
  gradientsteps::CentralGradient(&n, x.data(), Quadratic, f, sx.data(), &rnoise, g.data(), &ret,
                                 &curv);
  EXPECT_NEAR(g[0], 1e5 * 0.01, 1e-6 * 1e3);
  EXPECT_NEAR(g[1], -100.0, 1e-6);
  // Newton decrease on the known curvatures only: g^2 / (2 c) of the first
  // two entries, the third unknown.
  const double decrease = g[0] * g[0] / 2e5 + g[1] * g[1] / 400.0;
  EXPECT_NEAR(curv.NewtonDecrease(g.data()), decrease, 1e-6 * decrease);
  // The third entry keeps the standard step (its curvature is not known);
  // the first takes 2 sqrt(noise / c).
  const double noise = Noise(f, rnoise);
  EXPECT_NEAR(noise, 1e-7 * f, 1e-20);
  EXPECT_EQ(curv.ForwardStep(2, 1e-3, noise), 1e-3);
  EXPECT_NEAR(curv.ForwardStep(0, 1e-3, noise), 2 * std::sqrt(noise / 1e5), 1e-9);
}

TEST(GradientSteps, ForwardStepsStayBetweenTheFloorAndTheStandardStep) {
  Curvatures curv;
  curv.Forget(1);
  // Curvature c noted through values at x +- h about f0.
  auto note = [&](double c) { curv.Note(0, 0.1, 0.5 * c * 0.01, 0.5 * c * 0.01, 0.0, 1e-12); };
  // Standard step 1e-2, noise 1e-8: the step 2 sqrt(noise / c).
  struct Case {
    double c, expected;
  } cases[] = {
      {1e2, 2e-5},    // shorter than the standard step: the curvature's
      {1e-2, 2e-3},   // error would dominate the standard step's
      {1e-6, 1e-2},   // never longer than the standard step
      {1e4, 1e-5},    // never below a thousandth of it
      {1e12, 1e-5},
  };
  for (const Case& k : cases) {
    note(k.c);
    EXPECT_NEAR(curv.ForwardStep(0, 1e-2, 1e-8), k.expected, 1e-9 * k.expected) << k.c;
  }
  // A second difference not above the noise, or not finite, forgets the
  // curvature: the standard step again.
  curv.Note(0, 0.1, 1e-13, 1e-13, 0.0, 1e-12);
  EXPECT_EQ(curv.ForwardStep(0, 1e-2, 1e-8), 1e-2);
  curv.Note(0, 0.1, NAN, 1.0, 0.0, 1e-12);
  EXPECT_EQ(curv.ForwardStep(0, 1e-2, 1e-8), 1e-2);
}

// Along an entry of curvature c = 1e5 the standard forward step
// (sqrt(1e-7) x 1.002) errs by half c times it, some 15.8, in the gradient;
// the step the curvature chooses, 2 sqrt(noise / c), errs by
// sqrt(noise x c), 2.2, the least error a forward difference can have there.
TEST(GradientSteps, ForwardGradientAlongASteepEntryErrsByTheNoiseShareOnly) {
  quadCurvatures = {1e5, 1.0};
  quadOffset = 500;
  int n = 2, ret = 0, iswitch = 0;
  std::vector<double> x = {1.002, 0.3}, g(2), sx = {1 / 0.19, 1};
  double rnoise = 1e-7, f = 0;
  Quadratic(&n, x.data(), &f);
  const std::vector<double> exact = {1e5 * 0.002, -0.7};
  Curvatures curv;
  curv.Forget(n);
  gradientsteps::CentralGradient(&n, x.data(), Quadratic, f, sx.data(), &rnoise, g.data(), &ret,
                                 &curv);
  std::vector<double> plain(2), chosen(2);
  gradientsteps::ForwardGradient(&n, x.data(), Quadratic, &f, sx.data(), &rnoise, plain.data(),
                                 &iswitch, nullptr);
  gradientsteps::ForwardGradient(&n, x.data(), Quadratic, &f, sx.data(), &rnoise, chosen.data(),
                                 &iswitch, &curv);
  const double standardError = 0.5 * 1e5 * std::sqrt(rnoise) * 1.002;
  EXPECT_NEAR(plain[0] - exact[0], standardError, 0.01 * standardError);
  const double least = std::sqrt(Noise(f, rnoise) * 1e5);
  EXPECT_NEAR(chosen[0] - exact[0], least, 1e-3 * least);
  // The gently curved entry keeps the standard step and its small error.
  EXPECT_EQ(chosen[1], plain[1]);
}

// The starting Hessian takes the curvatures only near an optimum: where the
// Newton step on them promises a decrease of at most kNearOptimum.
TEST(GradientSteps, CurvaturesSeedTheStartingHessianOnlyNearAnOptimum) {
  Curvatures curv;
  curv.Forget(2);
  curv.Note(0, 0.1, 0.5 * 400 * 0.01, 0.5 * 400 * 0.01, 0.0, 1e-12);  // c = 400
  for (double g0 : {10.0, 100.0}) {
    std::vector<double> g = {g0, 0.0}, hess = {1, 0, 0, 1};
    const bool seeded = curv.SeedHessian(g.data(), hess.data());
    const bool near = g0 * g0 / 800 <= gradientsteps::kNearOptimum;
    EXPECT_EQ(seeded, near) << g0;
    EXPECT_NEAR(hess[0], near ? 400 : 1, 1e-9) << g0;
    EXPECT_EQ(hess[3], 1.0);  // an unknown curvature leaves its diagonal
    EXPECT_EQ(hess[1], 0.0);
  }
}

// A restart ends where no step can show a decrease above the noise: the
// Newton step on the curvatures promises at most the noise, and every
// entry's curvature is known (an entry whose second difference was lost in
// the noise, flat or curved downwards, bounds no decrease however small its
// gradient).
TEST(GradientSteps, NewtonDecreaseWithinTheNoiseOnlyWhereEveryCurvatureIsKnown) {
  Curvatures curv;
  curv.Forget(2);
  curv.Note(0, 0.1, 0.5 * 400 * 0.01, 0.5 * 400 * 0.01, 0.0, 1e-12);  // c = 400
  curv.Note(1, 0.1, 0.5 * 100 * 0.01, 0.5 * 100 * 0.01, 0.0, 1e-12);  // c = 100
  struct Case {
    double g0, g1, noise;
    bool within;
  } cases[] = {
      // g0^2 / 800 + g1^2 / 200 = 5e-5 + 5e-5
      {0.2, 0.1, 1.01e-4, true},
      {0.2, 0.1, 0.99e-4, false},
      {0.0, 0.0, 0.0, true},
  };
  for (const Case& k : cases) {
    const std::vector<double> g = {k.g0, k.g1};
    EXPECT_EQ(curv.WithinNoise(g.data(), k.noise), k.within) << k.g0 << " " << k.noise;
  }
  // The second entry's second difference within the noise: not known.
  curv.Note(1, 0.1, 1e-13, 1e-13, 0.0, 1e-12);
  const std::vector<double> g = {0.0, 1e-9};
  EXPECT_FALSE(curv.WithinNoise(g.data(), 1.0));
  Curvatures none;
  EXPECT_FALSE(none.WithinNoise(g.data(), 1.0));
}

}  // namespace

// A converged end on a forward difference is tested again by a central one
// only where the forward difference's curvature error could hide a slope
// that fails the gradient test and the slope less that error promises a
// decrease above the noise. Three entries of equal curvature c, -LL about
// 150 (noise 1.5e-5), typical sizes 1: the standard forward step 3.16e-4
// errs by c x 1.58e-4 upwards, the scaled test allows a slope of 0.03.
TEST(GradientSteps, ForwardEndUnsureWhereItsCurvatureErrorHidesADecreaseAboveTheNoise) {
  struct Case {
    double c, slope;  // the curvature and the true slope of every entry
    bool unsure;
    const char* what;
  } cases[] = {
      // error 0.079 each: the forward slopes, about -0.011, pass the test;
      // the true ones fail it and promise 3 x 0.09^2 / 1000 = 2.4e-5
      {500, -0.09, true, "a slope the forward error hides"},
      // the true slopes fail the test too, but promise 1.1e-5: within the
      // noise of the optimum, not worth the central difference
      {500, -0.06, false, "a slope within the noise"},
      // error 0.0079: a forward slope of 0.003 cannot hide one above 0.03
      {50, -0.005, false, "a gently curved end"},
  };
  for (const Case& k : cases) {
    quadCurvatures = {k.c, k.c, k.c};
    quadOffset = 150;
    int n = 3, ret = 0, iswitch = 0;
    const double off = 1 + k.slope / k.c;
    std::vector<double> x = {off, off, off}, sx = {1, 1, 1}, central(3), forward(3);
    double rnoise = 1e-7, f = 0;
    Quadratic(&n, x.data(), &f);
    Curvatures curv;
    curv.Forget(n);
    gradientsteps::CentralGradient(&n, x.data(), Quadratic, f, sx.data(), &rnoise,
                                   central.data(), &ret, &curv);
    gradientsteps::ForwardGradient(&n, x.data(), Quadratic, &f, sx.data(), &rnoise,
                                   forward.data(), &iswitch, &curv);
    const double tol = 2e-4, scale = std::fabs(f);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(central[i], k.slope, 1e-6) << k.what;
      EXPECT_NEAR(forward[i], k.slope + 0.5 * k.c * std::sqrt(rnoise), 1e-5) << k.what;
    }
    // The forward end passes the gradient test in every case; the central
    // difference fails it wherever the true slope does.
    EXPECT_LE(std::fabs(forward[0]) / scale, tol) << k.what;
    EXPECT_EQ(std::fabs(central[0]) / scale > tol, std::fabs(k.slope) / scale > tol) << k.what;
    EXPECT_EQ(gradientsteps::ForwardEndUnsure(curv, n, x.data(), f, forward.data(), sx.data(),
                                              scale, rnoise, tol),
              k.unsure)
        << k.what;
  }
  // No curvature known: only the slope itself counts, and it passed.
  Curvatures none;
  none.Forget(1);
  const double x = 1, g = 1e-3, sx = 1;
  EXPECT_FALSE(gradientsteps::ForwardEndUnsure(none, 1, &x, 150, &g, &sx, 150, 1e-7, 2e-4));
}

namespace {

// f(x) = offset + sum_i a_i (e^(b_i (x_i - 1)) - 1 - b_i (x_i - 1)): its slope
// a_i b_i (e^(b_i (x_i - 1)) - 1), its curvature a_i b_i^2 e^(b_i (x_i - 1))
// changing along the way; unusable (1e61) beyond x_i = wall_i.
struct Exponential {
  std::vector<double> a, b, wall;
  double offset = 150;
};
Exponential expo;

void ExponentialValue(int* n, double* x, double* f) {
  double s = expo.offset;
  for (int i = 0; i < *n; ++i) {
    if (x[i] > expo.wall[i]) {
      *f = 1e61;
      return;
    }
    const double u = expo.b[i] * (x[i] - 1);
    s += expo.a[i] * (std::exp(u) - 1 - u);
  }
  *f = s;
}

double ExponentialSlope(int i, double x) {
  return expo.a[i] * expo.b[i] * (std::exp(expo.b[i] * (x - 1)) - 1);
}

}  // namespace

// Near an optimum whose curvatures a central difference has just met, the
// forward difference at the central difference's step less half the
// curvature times the step errs by about what the central difference does,
// for half its evaluations: the curvatures met a step away describe the
// objective there. The plain forward difference at that step errs by half
// the curvature times it.
TEST(GradientSteps, ForwardGradientLessTheCurvaturesMetErrsAsTheCentralOneDoes) {
  // A steep entry (curvature 1e4 at the optimum), a moderate one, one whose
  // curvature, 1e-9, is lost in the noise (none known: no correction).
  expo = {{1e4 / 4, 50, 1e-9}, {2, 1, 1}, {10, 10, 10}};
  int n = 3, ret = 0;
  std::vector<double> sx = {1, 1, 1}, g(3);
  double rnoise = 1e-7;
  // The curvatures met at a point ...
  std::vector<double> x0 = {1.002, 0.97, 1.4};
  double f0 = 0;
  ExponentialValue(&n, x0.data(), &f0);
  Curvatures curv;
  curv.Forget(n);
  gradientsteps::CentralGradient(&n, x0.data(), ExponentialValue, f0, sx.data(), &rnoise,
                                 g.data(), &ret, &curv);
  ASSERT_EQ(ret, 0);
  EXPECT_GT(curv.At(0), 0);
  EXPECT_GT(curv.At(1), 0);
  EXPECT_EQ(curv.At(2), 0);
  // ... serve the next point, a Newton step on them nearer the optimum.
  std::vector<double> x1 = {1.0005, 0.99, 1.4}, corrected(3), central(3), plain(3);
  double f1 = 0;
  ExponentialValue(&n, x1.data(), &f1);
  gradientsteps::CorrectedForwardGradient(&n, x1.data(), ExponentialValue, f1, sx.data(),
                                          &rnoise, corrected.data(), &ret, curv);
  ASSERT_EQ(ret, 0);
  Curvatures fresh;
  fresh.Forget(n);
  gradientsteps::CentralGradient(&n, x1.data(), ExponentialValue, f1, sx.data(), &rnoise,
                                 central.data(), &ret, &fresh);
  const double root = std::pow(rnoise, 1.0 / 3.0);
  for (int i = 0; i < n; ++i) {
    const double step = root * std::fmax(std::fabs(x1[i]), 1.0);
    double fplus = 0;
    std::vector<double> xs = x1;
    xs[i] += step;
    ExponentialValue(&n, xs.data(), &fplus);
    plain[i] = (fplus - f1) / step;
  }
  // The steep entry: half the curvature times the step, some 23, in the
  // plain difference; the corrected one within a few times the central
  // difference's error (both far below the test's slope of 0.03 x 150 /
  // 1.0005).
  const double exact0 = ExponentialSlope(0, x1[0]);
  const double centralError = std::fabs(central[0] - exact0);
  EXPECT_GT(std::fabs(plain[0] - exact0), 10.0);
  EXPECT_LT(std::fabs(corrected[0] - exact0), 5 * centralError + 1e-3);
  EXPECT_LT(std::fabs(corrected[0] - exact0), 0.01);
  // The moderate entry, moved by four difference steps: the change of its
  // curvature since it was met, 1 in 50, errs by that change times half the
  // step; still a twentieth of the plain difference's error. The entry of
  // no known curvature is the plain forward difference.
  const double exact1 = ExponentialSlope(1, x1[1]);
  EXPECT_LT(std::fabs(corrected[1] - exact1), 0.05 * std::fabs(plain[1] - exact1));
  EXPECT_EQ(corrected[2], plain[2]);
  // The point is handed back unmoved.
  EXPECT_EQ(x1, (std::vector<double>{1.0005, 0.99, 1.4}));
}

// Where the forward point is unusable the difference is taken backwards,
// plus the curvature's half step; where neither side is, the gradient and
// the point stay as they were and the call says so (2).
TEST(GradientSteps, ForwardGradientLessTheCurvaturesMetFallsBackOrGivesUp) {
  expo = {{50, 4}, {2, 1}, {1.001, 10}};
  int n = 2, ret = 0;
  std::vector<double> sx = {1, 1}, x = {1.0, 0.9}, g(2);
  double rnoise = 1e-7, f = 0;
  ExponentialValue(&n, x.data(), &f);
  Curvatures curv;
  curv.Forget(n);
  // The central difference at the wall's edge takes its first entry one-
  // sided: the curvature is met a point inside.
  std::vector<double> inside = {0.995, 0.9};
  double fi = 0;
  ExponentialValue(&n, inside.data(), &fi);
  gradientsteps::CentralGradient(&n, inside.data(), ExponentialValue, fi, sx.data(), &rnoise,
                                 g.data(), &ret, &curv);
  ASSERT_GT(curv.At(0), 0);
  gradientsteps::CorrectedForwardGradient(&n, x.data(), ExponentialValue, f, sx.data(), &rnoise,
                                          g.data(), &ret, curv);
  EXPECT_EQ(ret, 0);
  // 0 at x = 1; the plain backward difference errs by half the curvature,
  // 200, times the step, 0.46, the corrected one by the change of the
  // curvature since it was met and its own third-order term.
  EXPECT_NEAR(g[0], ExponentialSlope(0, 1.0), 0.01);
  // The second entry's curvature, 3.6, is lost in the noise (its second
  // difference below ten times it): the plain difference, which errs by at
  // most five times the noise over the step.
  EXPECT_EQ(curv.At(1), 0);
  const double step = std::pow(rnoise, 1.0 / 3.0);
  EXPECT_NEAR(g[1], ExponentialSlope(1, 0.9), 5 * Noise(f, rnoise) / step);
  // Both sides beyond a wall: nothing changes.
  expo.wall = {0.5, 10};
  const std::vector<double> before = {7.0, 8.0};
  g = before;
  gradientsteps::CorrectedForwardGradient(&n, x.data(), ExponentialValue, f, sx.data(), &rnoise,
                                          g.data(), &ret, curv);
  EXPECT_EQ(ret, 2);
  EXPECT_EQ(g, before);
  EXPECT_EQ(x, (std::vector<double>{1.0, 0.9}));
}

// Forward differences less the curvatures' error serve only where the
// Newton step on the curvatures met stays, along every entry of known
// curvature, within the central difference's step (rnoise^(1/3) times the
// typical size: 4.64e-3 at x = 1, 4.64e-2 at x = 10).
TEST(GradientSteps, CorrectedDifferencesOnlyWhereTheNewtonStepStaysWithinTheCentralStep) {
  Curvatures curv;
  curv.Forget(2);
  curv.Note(0, 0.1, 0.5 * 400 * 0.01, 0.5 * 400 * 0.01, 0.0, 1e-12);  // c = 400
  curv.Note(1, 0.1, 0.5 * 100 * 0.01, 0.5 * 100 * 0.01, 0.0, 1e-12);  // c = 100
  const double rnoise = 1e-9, step1 = 1e-3;  // the central step at x = 1
  EXPECT_NEAR(gradientsteps::CentralStep(1.0, 1.0, rnoise), step1, 1e-15);
  struct Case {
    double x0, g0, g1;
    bool within;
    const char* what;
  } cases[] = {
      {1, 0.99 * 400 * step1, -0.99 * 100 * step1, true, "both steps just inside"},
      {1, 1.01 * 400 * step1, 0.0, false, "the first a hundredth beyond"},
      {1, 0.0, -1.01 * 100 * step1, false, "the second beyond, downhill"},
      {10, 9 * 400 * step1, 0.0, true, "a larger entry, a longer step"},
      {1, NAN, 0.0, false, "a gradient that is not a number"},
  };
  for (const Case& k : cases) {
    const std::vector<double> x = {k.x0, 1.0}, g = {k.g0, k.g1}, sx = {1.0, 1.0};
    EXPECT_EQ(curv.NewtonWithinSteps(x.data(), g.data(), sx.data(), rnoise), k.within) << k.what;
  }
  // An entry of no known curvature bounds nothing (its difference takes no
  // correction); with none known there is nothing to go on.
  curv.Note(1, 0.1, 1e-13, 1e-13, 0.0, 1e-12);
  const std::vector<double> x = {1.0, 1.0}, g = {0.0, 1e6}, sx = {1.0, 1.0};
  EXPECT_TRUE(curv.NewtonWithinSteps(x.data(), g.data(), sx.data(), rnoise));
  Curvatures none;
  EXPECT_FALSE(none.NewtonWithinSteps(x.data(), g.data(), sx.data(), rnoise));
}
