// The end probe's single moves of thetas on objectives whose answer is known:
// each theta back at its start and far both ways (by max(1, |u|), u the
// theta or the log of its distance to its one bound), and halfway back
// where it ended far from its start; the lowest point lower
// than the end by more than the margin is where the iterations go on; a far
// move toward no bound that changes -LL by no more than 0.01 is a plateau,
// and with nothing lower the end is no optimum; a stop request ends the
// probe at once; a screen spares the objective where it shows nothing. The
// slope tests: a promise that no point keeps leaves the end standing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/EndProbe.h"
#include "engine/GlobalVariables.h"
#include "tests/minimise/MinimiserRuns.h"

namespace {

GlobalVariables& g = global_variables;

// Three thetas named a, b and c; a lower bound of 0 on c where asked. The
// model's residual deviation is a fourth theta, beyond the entries probed.
void ThreeThetas(bool boundC) {
  ResetMinimiserState();
  g.ntheta = 4;
  g.thetalo.create("thetalo", 4);
  g.thetahi.create("thetahi", 4);
  for (int i = 1; i <= 4; ++i) {
    g.thetalo(i) = -1e100;
    g.thetahi(i) = 1e100;
  }
  if (boundC) g.thetalo(3) = 0;
  CreateBlankTexts(g.parametersnames, "parametersnames", 4);
  SetText(g.parametersnames(1), "a");
  SetText(g.parametersnames(2), "b");
  SetText(g.parametersnames(3), "c");
}

struct Probed {
  MoveFinding found;
  int calls = 0;
  int screened = 0;
};

using Objective = std::function<double(const std::vector<double>&)>;

Probed Probe(const Objective& f, const std::vector<double>& x, const std::vector<double>& x0,
             bool screen = false, int stopAt = 0) {
  Probed p;
  MoveProbe m;
  m.x = x;
  m.f = f(x);
  m.x0 = x0;
  m.objective = [&](std::vector<double>& y) {
    if (++p.calls == stopAt) saveearlyvars.globalstop = 1;
    return f(y);
  };
  if (screen)
    m.screen = [&](std::vector<double>& y) {
      ++p.screened;
      return f(y);
    };
  m.where = "test";
  p.found = ProbeSingleMoves(m);
  return p;
}

// A valley in a and c; b's term rises toward 1 and then stays there: beyond
// some 10 -LL no longer depends on b, and below it a valley at 2 lies 5
// lower (deep) or none (shallow: b's term falls monotonically from 6 to 1).
double Sound(const std::vector<double>& x) {
  return (x[0] - 1) * (x[0] - 1) + (x[1] - 3) * (x[1] - 3) + (x[2] - 2) * (x[2] - 2);
}
double Deep(const std::vector<double>& x) {
  return (x[0] - 1) * (x[0] - 1) + 1 - 6 * std::exp(-(x[1] - 2) * (x[1] - 2) / 8) +
         (x[2] - 2) * (x[2] - 2);
}
double Shallow(const std::vector<double>& x) {
  return (x[0] - 1) * (x[0] - 1) + 1 + 5 * std::exp(-x[1] / 3) + (x[2] - 2) * (x[2] - 2);
}
// Shallow, whose plateau in b ends at 50, beyond which -LL rises steeply (as
// where a model no longer computes): from b = 40 the far move up (to 80)
// rises, the far move down (to 0) and the start (2) lie far higher, and only
// halfway back to the start (21) shows the plateau.
double Kinked(const std::vector<double>& x) {
  const double beyond = x[1] > 50 ? (x[1] - 50) * (x[1] - 50) : 0.0;
  return Shallow(x) + beyond;
}

TEST(EndProbe, LowestSingleMoveOrPlateauOrNothing) {
  struct Case {
    const char* what;
    double (*f)(const std::vector<double>&);
    std::vector<double> x, x0;
    SingleMove::Kind kind;  // of the lowest move, where one is lower
    double drop;            // 0: none lower
    std::string plateau;    // the theta of the fault, where the end is no optimum
  };
  const Case cases[] = {
      {"an optimum", Sound, {1, 3, 2}, {0.5, 2.5, 1.5}, SingleMove::kBackAtStart, 0, ""},
      {"b on a plateau, lowest back at its start", Deep, {1, 40, 2}, {1, 2, 2},
       SingleMove::kBackAtStart, 6.0, ""},
      {"b on a plateau, lower far down", Deep, {1, 40, 2}, {}, SingleMove::kFarDown,
       6 * std::exp(-0.5), ""},
      {"b on a plateau with nothing lower", Shallow, {1, 40, 2}, {1, 35, 2},
       SingleMove::kBackAtStart, 0, "b"},
      {"b on a plateau that ends short of its far move", Kinked, {1, 40, 2}, {1, 2, 2},
       SingleMove::kBackAtStart, 0, "b"},
  };
  for (const Case& c : cases) {
    ThreeThetas(false);
    const Probed p = Probe(c.f, c.x, c.x0);
    EXPECT_FALSE(p.found.stopped) << c.what;
    EXPECT_NEAR(p.found.drop, c.drop, 1e-9) << c.what;
    if (c.drop > 0) {
      EXPECT_EQ(p.found.move.kind, c.kind) << c.what;
      EXPECT_EQ(p.found.move.at, 1) << c.what;
      EXPECT_NEAR(c.f(p.found.x), p.found.f, 1e-12) << c.what;
    }
    EXPECT_EQ(p.found.fault.parameter, c.plateau) << c.what;
    if (!c.plateau.empty())
      EXPECT_NE(p.found.fault.finding.find("no longer depends on it"), std::string::npos)
          << p.found.fault.finding;
  }
}

TEST(EndProbe, FarMovesTakeTheBoundsCoordinateAndAFlatWayTowardABoundIsNoPlateau) {
  // c near its lower bound 0, where -LL depends on it only through c^2: far
  // down toward the bound changes nothing, far up (e^18 times larger, to
  // about 1) does.
  auto f = [](const std::vector<double>& x) {
    return (x[0] - 1) * (x[0] - 1) + (x[1] - 3) * (x[1] - 3) + x[2] * x[2];
  };
  ThreeThetas(true);
  const std::vector<SingleMove> moves = SingleMoves({1, 3, 1e-8}, {});
  int onc = 0;
  for (const SingleMove& m : moves) {
    if (m.at != 2) continue;
    ++onc;
    const double u = std::log(1e-8), v = m.kind == SingleMove::kFarUp ? std::exp(u - u) : std::exp(2 * u);
    EXPECT_NEAR(m.value, v, 1e-12 * v) << SingleMoveText(m);
  }
  EXPECT_EQ(onc, 2);
  const Probed p = Probe(f, {1, 3, 1e-8}, {});
  EXPECT_EQ(p.found.drop, 0);
  EXPECT_TRUE(p.found.fault.finding.empty()) << p.found.fault.finding;
  // Without the bound the same c moves by 1 both ways, and nothing is flat.
  ThreeThetas(false);
  for (const SingleMove& m : SingleMoves({1, 3, 1e-8}, {}))
    if (m.at == 2) EXPECT_NEAR(std::fabs(m.value - 1e-8), 1, 1e-12);
}

TEST(EndProbe, StartWithinATenthOfItsSizeIsNotTried) {
  ThreeThetas(false);
  int starts = 0;
  for (const SingleMove& m : SingleMoves({1, 30, 2}, {1.5, 27.5, 2.15}))
    starts += m.kind == SingleMove::kBackAtStart;
  // a's start is 0.5 from it (beyond a tenth of max(1, 1)); b's 2.5 from 30
  // and c's 0.15 from 2 lie within a tenth of their sizes.
  EXPECT_EQ(starts, 1);
}

TEST(EndProbe, StopRequestEndsItAtOnceComparingNothing) {
  ThreeThetas(false);
  const Probed p = Probe(Deep, {1, 40, 2}, {1, 2, 2}, false, 3);
  EXPECT_TRUE(p.found.stopped);
  EXPECT_EQ(p.calls, 3);
  EXPECT_EQ(p.found.drop, 0);
  EXPECT_TRUE(p.found.fault.finding.empty());
  saveearlyvars.globalstop = 0;
}

TEST(EndProbe, ScreenSparesTheObjectiveWhereItShowsNothing) {
  ThreeThetas(false);
  const Probed sound = Probe(Sound, {1, 3, 2}, {0.5, 2.5, 1.5}, true);
  EXPECT_EQ(sound.calls, 0);
  EXPECT_GT(sound.screened, 6);
  // On the plateau the screen's falls are evaluated, the largest first,
  // until one is lower: back at the start.
  const Probed deep = Probe(Deep, {1, 40, 2}, {1, 2, 2}, true);
  EXPECT_EQ(deep.calls, 1);
  EXPECT_EQ(deep.found.move.kind, SingleMove::kBackAtStart);
  EXPECT_NEAR(deep.found.drop, 6.0, 1e-9);
}

// Four entries each short of the optimum by a fall of 0.2 (a quadratic of
// curvature 2): none alone reaches the margin of 0.5, all four together do.
TEST(EndProbe, ShortfallsTooSmallAloneAddUpTogether) {
  ThreeThetas(false);
  SetText(g.parametersnames(4), "d");
  EndProbe p;
  p.n = 4;
  p.ybest.assign(4, 1 - std::sqrt(0.2));
  auto f = [](const std::vector<double>& y) {
    double s = 0;
    for (double v : y) s += (v - 1) * (v - 1);
    return s;
  };
  p.best = f(p.ybest);
  p.rnoise = 1e-15;
  p.noise = 1e-15;
  p.objective = [&f](std::vector<double>& y) { return f(y); };
  std::vector<double> kept;
  p.keep = [&kept](const std::vector<double>& y, double) { kept = y; };
  p.where = "test";
  p.margin = 0.5;
  const std::vector<double> typical(4, 1.0);
  const EndTest alone = EndSlopeTestAll(p, typical.data());
  EXPECT_EQ(alone.drop, 0);
  EXPECT_TRUE(alone.fault.finding.empty());
  const EndTest together = EndSlopeTestTogether(p, typical.data());
  EXPECT_NEAR(together.drop, 0.8, 1e-6);
  EXPECT_EQ(together.parameter, "a, b, c, d");
  ASSERT_EQ(kept.size(), 4u);
  for (double v : kept) EXPECT_NEAR(v, 1, 1e-6);
}

// At a kink the central difference promises a fall (its slope, -k/2, over
// the curvature the kink shows, k/h) that no point along the Newton step
// keeps: -LL is flat on one side of the end and rises on the other. The
// end stands: no fault, only the promise noted as not kept.
TEST(EndProbe, APromiseNoPointKeepsLeavesTheEndStanding) {
  ThreeThetas(false);
  EndProbe p;
  p.n = 1;
  p.ybest = {2.0};
  auto f = [](const std::vector<double>& y) { return y[0] >= 2.0 ? 5.0 : 5.0 + 1e5 * (2.0 - y[0]); };
  p.best = f(p.ybest);
  p.rnoise = 1e-15;
  p.noise = 1e-15;
  p.objective = [&f](std::vector<double>& y) { return f(y); };
  bool kept = false;
  p.keep = [&kept](const std::vector<double>&, double) { kept = true; };
  p.where = "test";
  const std::vector<double> typical(1, 1.0);
  for (const EndTest& t : {EndSlopeTestAll(p, typical.data()), EndSlopeTestTogether(p, typical.data())}) {
    EXPECT_EQ(t.drop, 0);
    EXPECT_TRUE(t.unkept);
    EXPECT_TRUE(t.fault.finding.empty()) << t.fault.finding;
  }
  EXPECT_FALSE(kept);
  // Where the promise is kept, a lower point is found and nothing is unkept.
  auto g2 = [](const std::vector<double>& y) { return (y[0] - 3.0) * (y[0] - 3.0); };
  p.best = g2(p.ybest);
  p.objective = [&g2](std::vector<double>& y) { return g2(y); };
  const EndTest lower = EndSlopeTestAll(p, typical.data());
  EXPECT_GT(lower.drop, 0.5);
  EXPECT_FALSE(lower.unkept);
  EXPECT_TRUE(kept);
}

}  // namespace
