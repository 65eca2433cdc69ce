// The first-order (method 4) and Lindstrom-Bates (method 3) fits of theoph,
// run through the model's executable, against R: the optimum of method 3's
// objective and the exact maximum of the first-order likelihood, both by
// direct optimisation (reference.R).
#include <cmath>

#include "tests/models/EngineFitOutput.h"
#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// Method 3 converges (exit code 1 to 3) to the optimum of its objective, the
// linearised likelihood with the etas at their modes, which R finds by direct
// optimisation (lb_*): -2LL within 0.005, the estimates within 0.5 % (omega's
// variances within 1 %). nlme's fit, the fixed point of the linearised
// iterations alone, lies 0.06 above it in -2LL with lKa 3 % lower.
// "LLbysub.dat" holds every subject and sums to the final -LL.
TEST(FirstOrderEnginesTheoph, LindstromBatesFitReachesTheOptimumOfItsObjective) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 200");
  const EngineFit fit = ParseEngineFit(run.out, "best FOCELogLike, ELS=");
  ASSERT_TRUE(fit.found) << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
  ExpectAtOptimum(ref, "lb_", 2 * fit.minusll, fit.packed, fit.exitcode, 0.005, 0.005, 0.01);
  EXPECT_LT(2 * fit.minusll, ref.One("minus2ll"));
  EXPECT_EQ(run.err.find("Warning: The estimation"), std::string::npos) << run.err;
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
  ExpectAtOptimum(ref, "fo_", 2 * fit.minusll, fit.packed, fit.exitcode, 0.05, 0.01, 0.03);
  EXPECT_NE(run.out.find("FO NM OFV        value at terminal FO parameters ="),
            std::string::npos);
}

// Exit codes of short runs: 0 for an evaluation only (the evaluation-only
// block in the log, no iteration, the wrap-up in full), 4 at an iteration
// limit of 1 (neither engine converges in one iteration on theoph), with
// the warning line on the standard error stream.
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
    // The run completes (status 0) and says in one line that its fit did
    // not converge; an evaluation only says nothing.
    EXPECT_EQ(run.status, 0) << c.arguments;
    const std::string report = ReadAll(dir.Path("out.txt"));
    EXPECT_NE(report.find("ReturnCode = " + std::to_string(c.exitcode) + "\n"), std::string::npos);
    const std::string warning =
        "Warning: The estimation reached its iteration limit (/n 1) before it converged "
        "(ReturnCode = 4); raise /n, or start again from its estimates.\n";
    EXPECT_EQ(run.err.find(warning) != std::string::npos, c.exitcode == 4) << run.err;
    EXPECT_EQ(run.err.find("Warning: The estimation") != std::string::npos, c.exitcode != 0);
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
    if (!foce) {
      EXPECT_NEAR(std::stod(run.out.substr(at + init.size())), fit.minusll, 1e-9);
    }
  }
}

}  // namespace
