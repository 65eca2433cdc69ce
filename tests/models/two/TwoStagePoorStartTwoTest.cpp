// The users' two-compartment model (two: IV bolus, Cl, V1 and V2 with random
// effects, Q without, combined error) fitted by method 2, the iterated
// two-stage method, from every theta at a third of its value. The first
// iteration's fixed-effect step, a linearisation minimised far from where it
// holds, ran every theta off (tvlCl from 0.5 to 18, -LL from 1163.3 to
// 47031.6); the iterations went on from there to a plateau (1404.6 five
// times over), and the fit was reported converged (ReturnCode 1) at its
// start, 786 above the optimum. A fit that never leaves its start goes back
// to it with steps half as long, and is never called converged there.
#include <gtest/gtest.h>

#include "tests/models/ReportedFit.h"

namespace {

// The lowest -LL that method 2 can report: what it reports is the FOCE-ELS
// -LL at its estimates, whose minimum over every estimate is method 5's
// optimum (its FOCE-ELS fit, confirmed from other starts). Method 2's own fit
// from the model's start ends at 377.271: its iterations do not end at that
// minimum, and which point below the place where they settle they pass
// depends on the way (from other poor starts they end between 377.27 and
// 377.54).
constexpr double kFoceElsOptimum = 376.999;
constexpr double kOwnStartEnd = 377.271;

TEST(TwoStagePoorStartTwo, EveryThetaAtAThirdEndsAtTheOptimumOrNotConverged) {
  const refmodel::ReportedFit f = refmodel::FitReported(
      TARVEX_MODEL_EXE, TARVEX_MODEL_DIR, "2", "data.csv", {},
      "tvlCl,,0.5013877113318903,\ntvlV1,,1.20138771133189,\ntvlQ,,0.0013877113318903067,\n"
      "tvlV2,,1.9013877113318902,\nCMult,0,0.03333333333333333,");
  refmodel::ExpectOptimumOrNotConverged(f, kFoceElsOptimum - 0.001, kOwnStartEnd + 0.05);
}

}  // namespace
