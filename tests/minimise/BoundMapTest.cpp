// The change of variables between bounded thetas and the minimisers'
// unconstrained coordinates: the mapping of each bound kind against values
// worked out by hand, the round trip at and near the bounds, the tight
// flags, and the refusal of a bound that is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "driver/ModelException.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/StubModel.h"
#include "tests/minimise/MinimiserRuns.h"

namespace {

const double kNone = 1e100;
const double kPi = 3.14159265358979323846;

struct Bounds {
  double lo, hi, typ;
};

class BoundMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMinimiserState();
    stubModel = StubModelConfig();
    stubModel.allowGaussian = 0;
  }
  void TearDown() override {
    ResetMinimiserState();
    stubModel = StubModelConfig();
  }
  void SetThetas(const std::vector<Bounds>& b) {
    GlobalVariables& g = global_variables;
    g = GlobalVariables();
    g.ntheta = (int)b.size();
    for (auto* a : {&g.thetalo, &g.thetahi, &g.typxtheta}) a->create("theta", g.ntheta);
    g.ibtype.create("ibtype", g.ntheta);
    g.ibtight.create("ibtight", g.ntheta);
    for (int i = 1; i <= g.ntheta; ++i) {
      g.thetalo(i) = b[i - 1].lo;
      g.thetahi(i) = b[i - 1].hi;
      g.typxtheta(i) = b[i - 1].typ;
    }
  }
  std::vector<double> Map(std::vector<double> y) {
    std::vector<double> x(y.size());
    int n = (int)y.size();
    boundmap(&n, y.data(), x.data());
    return x;
  }
  std::vector<double> Unmap(std::vector<double> x) {
    std::vector<double> y(x.size());
    int n = (int)x.size();
    boundmapinv(&n, y.data(), x.data());
    return y;
  }
};

TEST_F(BoundMapTest, EachBoundKindMapsAsWorkedOutByHand) {
  struct Row {
    const char* what;
    Bounds b;
    double y, x;
    int type;
  } rows[] = {
      {"no bounds", {-kNone, kNone, 3}, -7.25, -7.25, 0},
      {"lower bound, scaled by typx", {0, kNone, 2}, 8, 2, 1},
      {"upper bound, typx plays no part", {-kNone, 10, 0.01}, 6, 2, 2},
      {"upper bound, typx plays no part", {-kNone, 10, 100}, 6, 2, 2},
      {"both bounds", {0, 1, 1}, 0.5, kPi / 4, 3},
      {"bounds of magnitude 1e10 are absent", {-1e10, 1e10, 1}, 42, 42, 0},
      {"lower bound just inside 1e10", {-9.9e9, 1e10, 1}, 0.1e9, 1e5, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SetThetas({r.b});
    EXPECT_NEAR(Map({r.y})[0], r.x, 1e-15 * std::fabs(r.x));
    EXPECT_EQ(global_variables.ibtype(1), r.type);
    EXPECT_NEAR(Unmap({r.x})[0], r.y, 1e-15 * std::fabs(r.y));
  }
}

TEST_F(BoundMapTest, ResidualThetaTakesTheLogMappingWithTheGaussianFit) {
  stubModel.allowGaussian = 1;
  SetThetas({{0, kNone, 1}, {0, 100, 1}});
  // The upper bound of 100 plays no part: ln(e - 0) - ln(1) = 1.
  const std::vector<double> x = Map({4, std::exp(1.0)});
  EXPECT_DOUBLE_EQ(x[0], 2.0);
  EXPECT_NEAR(x[1], 1.0, 1e-16);
  EXPECT_EQ(global_variables.ibtype(2), 1);
  EXPECT_NEAR(Unmap({2, 1})[1], std::exp(1.0), 1e-15);
  // Without the Gaussian fit the same theta is doubly bounded.
  stubModel.allowGaussian = 0;
  Map({4, 50});
  EXPECT_EQ(global_variables.ibtype(2), 3);
}

TEST_F(BoundMapTest, ResidualThetaWithOnlyAnUpperBoundKeepsItsValue) {
  // A log mapping above an absent lower bound (-1e100) would lose the value.
  stubModel.allowGaussian = 1;
  SetThetas({{-kNone, 5, 1}});
  const std::vector<double> x = Map({0.3});
  EXPECT_EQ(global_variables.ibtype(1), 2);
  EXPECT_NEAR(Unmap(x)[0], 0.3, 1e-15);
}

TEST_F(BoundMapTest, RoundTripIsExactToOnePartIn1e14AtAndNearTheBounds) {
  stubModel.allowGaussian = 1;
  struct Row {
    Bounds b;
    std::vector<double> ys;
  } rows[] = {
      {{-kNone, kNone, 1}, {-1e6, -1, 0, 1e-300, 3.5, 1e12}},
      {{0, kNone, 2}, {0, 1e-30, 1e-12, 0.001, 1, 8, 1e6}},
      {{0.5, kNone, 0.01}, {0.5, 0.5 + 1e-13, 0.6, 30, 2e4}},
      {{-kNone, 10, 1}, {10, 10 - 1e-12, 9.999, 6, -3, -1e5}},
      {{0, 1, 1}, {0, 1e-30, 1e-12, 0.25, 0.5, 0.9, 1 - 1e-12, 1}},
      {{1, 3, 1}, {1, 1 + 1e-12, 2, 3 - 1e-9, 3}},
      {{-2, -1, 1}, {-2, -1.5, -1 - 1e-12, -1}},
  };
  for (const Row& r : rows) {
    for (double y : r.ys) {
      // Each row once as an ordinary theta and once as the residual theta.
      for (int slot : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "lo " << r.b.lo << " hi " << r.b.hi << " y " << y
                                        << " theta " << slot);
        SetThetas({r.b, r.b});
        std::vector<double> y2 = {y, y};
        const std::vector<double> back = Unmap(Map(y2));
        EXPECT_LE(std::fabs(back[slot - 1] - y), 1e-14 * std::fabs(y)) << back[slot - 1];
      }
    }
  }
}

TEST_F(BoundMapTest, TightFlagsFollowTheTolerance) {
  struct Row {
    Bounds b;
    double y;
    int tight;
  } rows[] = {
      {{0, kNone, 0.01}, 0.001, 1},   // the tolerance never falls below 0.001
      {{0, kNone, 0.01}, 0.0011, 0},
      {{0, kNone, 100}, 0.1, 1},      // 0.001 x 100
      {{0, kNone, 100}, 0.1001, 0},
      {{-kNone, 5, 100}, 4.9, 1},
      {{-kNone, 5, 100}, 4.8, 0},
      {{0, 1, 1}, 0.9995, 1},
      {{-kNone, kNone, 1}, 0, 0},     // no bound, never tight
      {{0, 1, -2}, 0.0019, 1},        // the typical size counts by magnitude
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "y " << r.y);
    SetThetas({r.b});
    Map({r.y});
    EXPECT_EQ(global_variables.ibtight(1), r.tight);
  }
}

// The residual deviation of a Gaussian fit (log mapping) lies at its lower
// bound within the bound's own size of it: a bound of 0.001 flags the same
// deviations as the tolerance of 0.001 did, and a bound lowered for data in
// small units (1e-6) leaves a deviation of 5e-4 free; with a bound of 0 (ZUDOD,
// the naive pooled fit) only a deviation of 0 is at it.
TEST_F(BoundMapTest, ResidualDeviationIsTightWithinItsBoundsOwnSize) {
  stubModel.allowGaussian = 1;
  struct Row {
    double lo, y;
    int tight;
  } rows[] = {{0.001, 0.0015, 1}, {0.001, 0.002, 1}, {0.001, 0.0021, 0},
              {1e-6, 5e-4, 0},    {1e-6, 1.5e-6, 1}, {0, 1e-9, 0}, {0, 0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "lo " << r.lo << " y " << r.y);
    SetThetas({{0, kNone, 1}, {r.lo, kNone, 1}});
    Map({4, r.y});
    EXPECT_EQ(global_variables.ibtight(2), r.tight);
  }
}

TEST_F(BoundMapTest, ComponentsBeyondTheThetasAreCopiedAndTheirFlagsLeftAlone) {
  SetThetas({{0, kNone, 1}, {0, 1, 1}});
  global_variables.ibtype(2) = 77;
  global_variables.ibtight(2) = 77;
  int n = 1;
  std::vector<double> y = {4, 0.25, -3}, x(3, 0.0);
  boundmap(&n, y.data(), x.data());
  EXPECT_EQ(x[0], 2);
  EXPECT_EQ(x[1], 0);  // n = 1: nothing else written
  EXPECT_EQ(global_variables.ibtype(2), 77);
  n = 3;
  boundmap(&n, y.data(), x.data());
  EXPECT_EQ(x[2], -3);
  // The inverse maps in place as well, and copies what lies beyond the thetas.
  boundmapinv(&n, x.data(), x.data());
  EXPECT_NEAR(x[0], 4, 1e-15);
  EXPECT_NEAR(x[1], 0.25, 1e-15);
  EXPECT_EQ(x[2], -3);
}

TEST_F(BoundMapTest, BoundThatIsNotANumberEndsTheRunThroughTheModelException) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (Bounds b : {Bounds{nan, kNone, 1}, Bounds{0, nan, 1}, Bounds{-kNone, nan, 1}}) {
    for (int gaussian : {0, 1}) {
      stubModel.allowGaussian = gaussian;
      SetThetas({b});
      for (bool inverse : {false, true}) {
        testing::internal::CaptureStdout();
        CModelException* caught = nullptr;
        try {
          inverse ? Unmap({0.5}) : Map({0.5});
        } catch (CModelException* e) {
          caught = e;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(caught, nullptr);  // raised objects are not freed by design
        EXPECT_EQ(out, inverse ? " error in boundmapinv\n" : " error in boundmap\n");
      }
    }
  }
}

}  // namespace
