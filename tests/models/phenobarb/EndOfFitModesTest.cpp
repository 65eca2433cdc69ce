// The random-effect modes behind a conditional fit's end. Started with tvlV
// 20 times its optimum (+ln 20), FOCE-ELS carried subjects 15 and 26 into
// local modes of their eta objectives (nlV -2.36 and -1.41) that a search
// from zero does not find, 11.6 and 10.6 -LL above the modes it finds: the
// fit reported ReturnCode 1 at -LL 532.89 (ReturnCode 3 at 552.34 once the
// data scales came in, with /n 300) where the objective at its estimates,
// searched from zero as /n 0 does, was 510.70; the optimum is 505.236.
#include <cmath>
#include <string>
#include <vector>

#include "engines/conditional/ConditionalRoutines.h"
#include "engines/conditional/FreshModes.h"
#include "tests/TempDir.h"
#include "tests/models/EngineAtReference.h"

using namespace refmodel;

namespace {

GlobalVariables& g = global_variables;

// From tvlV = ln 20 (tvlCl at the model's -5), the fits whose objective is
// the Lindstrom-Bates one at the modes (FOCE-ELS, and FOCE L-B with its etas
// re-estimated at each point) end converged at that objective's optimum,
// found by direct optimisation in R (reference.R: -LL 505.2363).
TEST(PhenobarbEndOfFitModes, FitsStartedFarInTvlVEndAtTheOptimum) {
  Reference ref;
  const double optimum = -ref.One("lb_minus2ll") / 2;
  for (const char* method : {"/m 5", "/m 3"}) {
    datatest::TempDir dir;
    dir.Write("start.csv", "## Param, low, init, high\ntvlCl, , -5,\ntvlV, , " +
                               std::to_string(std::log(20.0)) + ",\n");
    const ExeRun run =
        RunModelExe(dir, std::string(method) + " /n 300 /fixef " + dir.Path("start.csv"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = ReadAll(dir.Path("out.txt"));
    const double code = NumberAfter(report, "ReturnCode = ");
    EXPECT_GE(code, 1) << method << report;
    EXPECT_LE(code, 3) << method << report;
    EXPECT_NEAR(NumberAfter(report, "LogLikelihood = "), optimum, 0.05) << method << report;
  }
}

// At the point where that fit stopped, with the two subjects' etas in their
// far modes and stored as the best point: the search of every subject's etas
// afresh (also from zero) lowers the objective to the one a search from
// zero alone gives there, stores it with the etas it found, and reports the
// drop; searched afresh once more, nothing changes.
class PhenobarbFreshModes : public PackedEngineAtReference {
 protected:
  void SetUp() override {
    PackedEngineAtReference::SetUp();
    const double theta[] = {-5.06638143271479, 0.277941805917596, 2.98531287844592};
    for (int i = 1; i <= 3; ++i) g.theta(i) = theta[i - 1];
    g.omega(1, 1) = 0.30388222;
    g.omega(2, 2) = 0.33378029;
    g.omega(1, 2) = g.omega(2, 1) = 0.0;
    g.sigmasq = theta[2] * theta[2];
    g.sigmalchol = theta[2];
    updatedecomp();
    int ld = g.leneta;
    packparameters1_(g.theta.data(), g.omegalchol.data(), &g.sigmalchol, x.data(), &ld, &n);
  }
  // -LL at x with the etas settled from the eta table as it stands, stored
  // as the best point.
  double Settled() {
    double f = 0, fneg = 0;
    testing::internal::CaptureStdout();
    stableblup(&n, x.data(), &f, &fneg);
    testing::internal::GetCapturedStdout();
    return f;
  }
  double Fresh() {
    testing::internal::CaptureStdout();
    const double drop = FreshModesDrop(n);
    testing::internal::GetCapturedStdout();
    return drop;
  }
};

TEST_F(PhenobarbFreshModes, FarModesGiveWayToThoseASearchFromZeroFinds) {
  const double fromZero = Settled();
  laglenginevariables.laglbestll = 1e100;
  for (long long k = 1; k <= g.etatable.size(); ++k) g.etatable(k) = 0.0;
  const int s15 = EngineSubject(15), s26 = EngineSubject(26);
  g.etatable(1, s15) = 0.896604;
  g.etatable(2, s15) = -2.36145;
  g.etatable(1, s26) = 1.69734;
  g.etatable(2, s26) = -1.4115;
  const double carried = Settled();
  // The far modes are modes: settled from them, the etas stay there.
  ASSERT_GT(carried, fromZero + 10) << carried << " " << fromZero;
  EXPECT_LT(g.etatable(2, s15), -2);
  const double drop = Fresh();
  EXPECT_NEAR(drop, carried - fromZero, 1e-3);
  EXPECT_NEAR(laglenginevariables.laglbestll, fromZero, 1e-3);
  EXPECT_GT(g.etatable(2, s15), -1);
  EXPECT_GT(g.etatable(2, s26), -1);
  EXPECT_EQ(Fresh(), 0.0);
  EXPECT_NEAR(laglenginevariables.laglbestll, fromZero, 1e-3);
}

}  // namespace

// Laplace started with tvlCl at 0.005 (a clearance about 175 times the
// data's) went to a ragged stretch of its objective (tvlCl -0.17, CEps 24.6)
// where every short difference step rises, and ended ReturnCode 3 at -LL
// 720.53 against the 505.02 the same fit reaches from the model's start.
// Half a parameter's own size away the objective still falls: the fit
// either goes on from there to the optimum or says that it did not converge.
TEST(PhenobarbEndOfFitModes, LaplaceFromClearanceFarAboveTheDataIsNotCalledConvergedShort) {
  struct Fit {
    double code, minusll;
    bool warned;
  };
  auto fit = [](bool poorStart) {
    datatest::TempDir dir;
    dir.Write("start.csv", "## Param, low, init, high\ntvlCl, , 0.005,\n");
    const ExeRun run = RunModelExe(
        dir, std::string("/m 5 /xfocehess 0 /n 300") +
                 (poorStart ? " /fixef " + dir.Path("start.csv") : std::string()));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string report = ReadAll(dir.Path("out.txt"));
    return Fit{NumberAfter(report, "ReturnCode = "), -NumberAfter(report, "LogLikelihood = "),
               report.find("# Warning: The estimation") != std::string::npos};
  };
  const Fit sound = fit(false);
  ASSERT_GE(sound.code, 1);
  ASSERT_LE(sound.code, 3);
  const Fit poor = fit(true);
  if (poor.code >= 1 && poor.code <= 3) {
    EXPECT_NEAR(poor.minusll, sound.minusll, 0.05);
  } else {
    EXPECT_TRUE(poor.warned) << "ReturnCode " << poor.code;
  }
}
