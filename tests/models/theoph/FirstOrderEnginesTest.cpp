// The first-order (method 4) and Lindstrom-Bates (method 3) fits of theoph,
// run through the model's executable, against R: nlme's maximum-likelihood
// fit for method 3 and the exact maximum of the first-order likelihood
// (reference.R) for method 4.
#include <cmath>

#include "tests/models/EngineFitOutput.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

void ExpectRelative(double value, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(value, expected, tolerance * std::fabs(expected)) << what;
}

// Method 3 converges (exit code = the minimiser's last code), to nlme's -2LL,
// thetas, sigma and omega; "LLbysub.dat" holds every subject and sums to the
// final -LL.
TEST(FirstOrderEnginesTheoph, LindstromBatesFitMatchesNlme) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 200");
  const EngineFit fit = ParseEngineFit(run.out, "best FOCELogLike, ELS=");
  ASSERT_TRUE(fit.found) << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
  ASSERT_EQ(fit.packed.size(), 6u);
  EXPECT_GT(fit.exitcode, 0);
  EXPECT_NEAR(2 * fit.minusll, ref.One("minus2ll"), 0.1);
  const std::vector<double>& theta = ref["theta"];
  ExpectRelative(fit.packed[0], theta[0], 0.01, "lKe");
  // The gap test stops the Lindstrom-Bates iterations while lKa still moves
  // by about 0.003 per iteration along its flat direction (a tighter gap
  // reaches 0.4668); the objective there is already at nlme's.
  ExpectRelative(fit.packed[1], theta[1], 0.02, "lKa");
  ExpectRelative(fit.packed[2], theta[2], 0.01, "lCl");
  ExpectRelative(fit.packed[3], theta[3], 0.01, "sigma");
  const std::vector<double>& omega = ref["omega_diag"];
  ExpectRelative(fit.packed[4] * fit.packed[4], omega[0], 0.05, "omega lKa");
  ExpectRelative(fit.packed[5] * fit.packed[5], omega[1], 0.05, "omega lCl");
  int records = 0;
  const double sum = LLbySubSum(dir.Path("LLbysub.dat"), &records);
  EXPECT_EQ(records, 12);
  EXPECT_NEAR(sum, fit.minusll, 12 * 5e-7);
  // Layout (i5,5x,f18.6): subject number, five blanks, the value.
  const std::string text = ReadAll(dir.Path("LLbysub.dat"));
  const std::string first = text.substr(0, text.find('\n'));
  ASSERT_EQ(first.size(), 28u) << first;
  EXPECT_EQ(first.substr(0, 10), "    1     ");
  EXPECT_EQ(first.substr(first.find('.')).size(), 7u) << first;
}

// Method 4 reaches the maximum of the first-order likelihood that R finds
// by direct optimisation, and reports the objective of the point it reports.
TEST(FirstOrderEnginesTheoph, FirstOrderFitMatchesTheExactFoMaximum) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 4 /n 300");
  const EngineFit fit = ParseEngineFit(run.out, "best FO -LL, ELS=");
  ASSERT_TRUE(fit.found) << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
  ASSERT_EQ(fit.packed.size(), 6u);
  EXPECT_NEAR(2 * fit.minusll, ref.One("fo_minus2ll"), 0.05);
  const std::vector<double>& theta = ref["fo_theta"];
  for (int i = 0; i < 4; ++i) ExpectRelative(fit.packed[i], theta[i], 0.01, "theta");
  const std::vector<double>& omega = ref["fo_omega_diag"];
  for (int k = 0; k < 2; ++k)
    ExpectRelative(fit.packed[4 + k] * fit.packed[4 + k], omega[k], 0.03, "omega");
  EXPECT_NE(run.out.find("FO NM OFV        value at terminal FO parameters ="),
            std::string::npos);
}

// Exit codes of short runs: 0 for an evaluation only (the evaluation-only
// block in the log, no iteration, the wrap-up in full), 4 at an iteration
// limit of 1 (neither engine converges in one iteration on theoph).
TEST(FirstOrderEnginesTheoph, ShortRunsEndWithTheirExitCodes) {
  struct Case {
    const char* arguments;
    int exitcode;
  };
  for (const Case& c : {Case{"/m 3 /n 0", 0}, Case{"/m 4 /n 0", 0}, Case{"/m 3 /n 1", 4},
                        Case{"/m 4 /n 1", 4}}) {
    const bool foce = std::string(c.arguments).find("/m 3") == 0;
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, c.arguments);
    const EngineFit fit =
        ParseEngineFit(run.out, foce ? "best FOCELogLike, ELS=" : "best FO -LL, ELS=");
    ASSERT_TRUE(fit.found) << c.arguments;
    EXPECT_EQ(fit.exitcode, c.exitcode) << c.arguments;
    const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
    const bool evaluationOnly = log.find("Evaluation run only") != std::string::npos;
    EXPECT_EQ(evaluationOnly, c.exitcode == 0) << c.arguments;
    if (c.exitcode != 0) continue;
    EXPECT_EQ(run.out.find(foce ? "gappseudoLL=" : "abs(starting EBE - LINMIX)"),
              std::string::npos)
        << c.arguments;
    // FO, nothing moved: the reported -LL is the objective at the start.
    const std::string init = "initial -LL = ";
    const std::size_t at = run.out.find(init);
    ASSERT_NE(at, std::string::npos);
    if (!foce) EXPECT_NEAR(std::stod(run.out.substr(at + init.size())), fit.minusll, 1e-9);
  }
}

}  // namespace
