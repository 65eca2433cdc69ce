// Fits started with every omega at 1e-5 (the model's 0.1 times 1e-4): the
// minimisers took the tiny start of omega's factor (0.0032) as its typical
// size, so that their steps hardly moved it and their gradient test no
// longer saw its slope, and every method reported convergence (ReturnCode 1)
// at -2LL 1240.26, the omegas still at their start. From there each method
// reaches the optimum it reaches from the model's own start, which for the
// first-order conditional methods is the optimum that reference.R finds by
// direct optimisation of their objective (lb_minus2ll).
#include <cmath>
#include <string>
#include <vector>

#include "engine/StopRequest.h"
#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

struct Fit {
  double minus2ll = NAN;
  int exitcode = -99;
};

// The engine in a child process from the model's omega times omegaScale;
// -2LL from the engine's own closing line.
Fit RunFrom(const std::vector<std::string>& words, EngineEntry engine, const char* key,
            double omegaScale) {
  datatest::TempDir dir;
  ChildRun() = ChildEngineRun{{}, 300, 0, omegaScale, engine};
  const EngineRunResult r = EngineInAChild(dir, words);
  Fit fit;
  fit.minus2ll = std::string(key) == "TOTLAPLACE = " ? -2 * NumberAfter(r.run.out, key)
                                                    : 2 * NumberAfter(r.run.out, key);
  const double code = NumberAfter(r.run.out, "RESULT exit code");
  if (!std::isnan(code)) fit.exitcode = static_cast<int>(code);
  return fit;
}

TEST(PhenobarbTinyOmegaStart, EveryMethodReachesTheOptimumOfTheUsualStart) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  struct Case {
    const char* method;
    std::vector<std::string> words;
    EngineEntry engine;
    const char* key;  // the engine's final -LL (TOTLAPLACE: its negative)
    bool lbOptimum;   // the optimum of reference.R's lb_minus2ll
  };
  const Case cases[] = {
      {"FOCE-ELS", {"/m", "5", "/n", "300"}, engine7lagl, "TOTLAPLACE = ", true},
      {"Laplace", {"/m", "5", "/n", "300", "/xfocehess", "0"}, engine7lagl, "TOTLAPLACE = ",
       false},
      {"FOCE L-B", {"/m", "3", "/n", "300"}, engine7foce, "best FOCELogLike, ELS=", true},
      {"FO", {"/m", "4", "/n", "300"}, engine7fo, "best FO -LL, ELS=", false},
  };
  Reference ref;
  for (const Case& c : cases) {
    const Fit usual = RunFrom(c.words, c.engine, c.key, 1);
    const Fit tiny = RunFrom(c.words, c.engine, c.key, 1e-4);
    ASSERT_FALSE(std::isnan(tiny.minus2ll)) << c.method;
    EXPECT_NEAR(tiny.minus2ll, usual.minus2ll, 0.02) << c.method;
    if (c.lbOptimum) {
      EXPECT_NEAR(tiny.minus2ll, ref.One("lb_minus2ll"), 0.02) << c.method;
    }
    EXPECT_GE(tiny.exitcode, 1) << c.method;
    EXPECT_LE(tiny.exitcode, 3) << c.method;
  }
}

// Method 5 from omega at 1e-4 of the model's, stopped at the first subject
// run of its first pass, while the random effects run far below their data
// scales are tried at those scales before the minimiser starts: the fit ends
// at its start, the point it had reached, with that point's -LL and
// ReturnCode 6. The evaluation the stop cut short used to be stored as the
// best point, with -LL 0.
bool BeforeTheFirstMinimiserIteration() {
  return saveearlyvars.stopphase == kStopInIterations && global_variables.itotaliter == 0;
}

TEST(PhenobarbTinyOmegaStart, AStopWhileRandomEffectsAreRaisedKeepsTheStart) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  datatest::TempDir dir;
  ChildEngineRun c;
  c.maxiter = 300;
  c.omegaScale = 1e-4;
  c.engine = engine7lagl;
  c.stopAfter = 1;
  c.stopInIteration = 1;
  c.stopWhen = BeforeTheFirstMinimiserIteration;
  c.countRuns = true;
  ChildRun() = c;
  const EngineRunResult r = EngineInAChild(dir, {"/m", "5", "/n", "300"});
  EXPECT_EQ(NumberAfter(r.run.out, "RESULT exit code"), 6) << r.run.out;
  const double start = NumberAfter(r.run.out, "LL value after initial stabilization = ");
  ASSERT_TRUE(std::isfinite(start)) << r.run.out;
  EXPECT_NEAR(-NumberAfter(r.run.out, "TOTLAPLACE = "), start, 1e-9 * std::fabs(start))
      << r.run.out;
}

}  // namespace
