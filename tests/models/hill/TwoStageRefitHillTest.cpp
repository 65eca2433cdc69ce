// The users' Hill model (E = E0 + Emax C^g / (EC50^g + C^g), random effects
// on E0 and Emax, proportional error) refitted by method 2 from where its fit
// from the residual deviation at 0.001 ended: ReturnCode 2 at -LL 1468.934
// with tvlEmax at -10.85, where Emax hardly acts (the optimum is 832.171;
// tvlEmax alone at 0 lowers -LL by 23.4). The refit ended the run with status
// 1 ("Approximating linmix problem unbounded"): its first fixed-effect step
// ran tvlEC50 to 4043 and tvlGam to 3503 (-LL 4329.7, rejected), and the next
// iteration, which went on from there, met a linearised problem that was not
// a number at its own start. A refit from a legitimate point ends normally:
// at the optimum, or not converged with a warning that says why.
#include <gtest/gtest.h>

#include "tests/models/ReportedFit.h"

namespace {

TEST(TwoStageRefitHill, FromThePlateauEndsWithoutAnError) {
  const refmodel::ReportedFit f = refmodel::FitReported(
      TARVEX_MODEL_EXE, TARVEX_MODEL_DIR, "2", "data.csv",
      {"START_SIGMA=0.716941077650234", "START_OMEGA=0.0012065416 1.1813822"},
      "tvlE0,,3.45156502024857,\ntvlEmax,,-10.8465065650763,\ntvlEC50,,1.13131699932603,\n"
      "tvlGam,,1.33754594003016,");
  refmodel::ExpectOptimumOrNotConverged(f, 832.171 - 0.05, 832.171 + 0.05);
}

}  // namespace
