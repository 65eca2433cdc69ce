// The finite-difference Hessians on their own: the trial points in order,
// exact second derivatives of a quadratic, the base point left as it came,
// the eta-table reset of the Laplacian engine and the stop request.
#include <vector>

#include "engine/GlobalVariables.h"
#include "tests/engine/StdErrTestSupport.h"

namespace {

std::vector<std::vector<double>> points;
int resets = 0;
int stopAt = -1;

// f = 100 (x1^2 + 3 x1 x2 + 2 x2^2) (Hessian 200, 300, 400), or 500 x^2 in
// one variable: curved enough that the first steps change f by more than
// the noise the steps are chosen against, so they are kept.
void Quadratic(int* n, double* x, double* f) {
  points.emplace_back(x, x + *n);
  *f = *n == 1 ? 500 * x[0] * x[0] : 100 * (x[0] * x[0] + 3 * x[0] * x[1] + 2 * x[1] * x[1]);
  if (stopAt >= 0 && (int)points.size() >= stopAt) saveearlyvars.globalstop = 1;
}
void CountReset() { ++resets; }

class Differences : public StdErrTest {
 protected:
  void SetUp() override {
    StdErrTest::SetUp();
    points.clear();
    resets = 0;
    stopAt = -1;
    stderrobjectives.reseteta = CountReset;
  }
};

using Points = std::vector<std::vector<double>>;

TEST_F(Differences, ForwardDifferencesVisitTheirTrialPointsInOrder) {
  std::vector<double> x = {1, 2}, sx = {1, 1}, step(2), anbr(2), a(4, 0.0);
  int n = 2;
  double tol = 0.01, f0 = 0;
  Quadratic(&n, x.data(), &f0);
  points.clear();
  dd2fdfor(&n, x.data(), Quadratic, &f0, a.data(), sx.data(), step.data(), anbr.data(), &tol);
  const Points want = {{1.01, 2}, {1, 2.02}, {1.02, 2}, {1.01, 2.02}, {1, 2.04}, {1, 2}};
  ASSERT_EQ(points.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k)
    for (int i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(points[k][(std::size_t)i], want[k][(std::size_t)i]) << k;
  EXPECT_EQ(x, (std::vector<double>{1, 2}));
  EXPECT_NEAR(a[0], 200, 1e-6);
  EXPECT_NEAR(a[1], 300, 1e-6);
  EXPECT_NEAR(a[3], 400, 1e-6);
  EXPECT_EQ(a[2], 0.0);  // only the lower triangle is written
  EXPECT_EQ(resets, 0);
}

TEST_F(Differences, CentralDifferencesInOneVariableTakeThreeEvaluations) {
  global_variables.idengine = 5;  // every evaluation starts from the best etas
  std::vector<double> x = {0.5}, typx = {2}, wk(1), a(1, 0.0);
  int n = 1;
  double tol = 0.01;
  dd2fdcen(&n, x.data(), Quadratic, a.data(), typx.data(), wk.data(), &tol);
  const Points want = {{0.5}, {0.52}, {0.48}};
  ASSERT_EQ(points.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_DOUBLE_EQ(points[k][0], want[k][0]);
  EXPECT_NEAR(a[0], 1000, 1e-6);
  EXPECT_EQ(resets, 3);
  EXPECT_EQ(x[0], 0.5);
}

TEST_F(Differences, StopRequestEndsTheDifferencesAtOnce) {
  std::vector<double> x = {1, 2}, sx = {1, 1}, step(2), anbr(2), a(4, 0.0), wk(2);
  int n = 2;
  double tol = 0.01, f0 = 0;
  stopAt = 3;
  dd2fdfor(&n, x.data(), Quadratic, &f0, a.data(), sx.data(), step.data(), anbr.data(), &tol);
  EXPECT_EQ(points.size(), 3u);
  EXPECT_EQ(x, (std::vector<double>{1, 2}));
  points.clear();
  dd2fdcen(&n, x.data(), Quadratic, a.data(), sx.data(), wk.data(), &tol);
  EXPECT_EQ(points.size(), 1u);  // the flag is still up after the first one
}

}  // namespace
