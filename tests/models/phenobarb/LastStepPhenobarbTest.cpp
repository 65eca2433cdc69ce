// The end of phenobarb's FOCE-ELS fit from the model's start. Its first pass
// ends on the step test; the restart's starting Hessian comes from the
// curvatures its central difference met, and the first forward difference
// less their error there shows a Newton step promising no more than the
// objective's noise: the minimiser takes that step and ends (code 3),
// rather than chasing the gradient test through differences whose error is
// of the slope's size.
#include <string>

#include "tests/TempDir.h"
#include "tests/models/EngineAtReference.h"
#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

// The end lies at the optimum of the Lindstrom-Bates objective found by
// direct optimisation in R (reference.R: -LL 505.236323) or below it, by
// no more than that optimisation's own precision; the end probe's single
// moves (11) come after it.
TEST(PhenobarbLastStep, StepWithinTheNoiseEndsTheFitAtTheOptimum) {
  Reference ref;
  const double optimum = ref.One("lb_minus2ll") / 2;
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 300");
  const std::string& out = r.run.out;
  ASSERT_EQ(r.exitcode, 3) << out;
  EXPECT_NE(out.find("Newton step within the noise: one last step"), std::string::npos);
  EXPECT_LE(r.minus2ll / 2, optimum + 1e-5);
  EXPECT_GE(r.minus2ll / 2, optimum - 1e-4);
  EXPECT_LE(ObjectiveEvaluations(out), 213);
}

}  // namespace
