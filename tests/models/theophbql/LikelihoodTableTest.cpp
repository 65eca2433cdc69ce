// Every figure the results call a likelihood is the likelihood of the method
// that ran, on the study of theophbql (16 subjects, 33 of 144 samples
// censored, which some methods count and others leave out): the dump's
// per-subject table "LLTable" sums to the report's LogLikelihood for every
// method; the built-in sampler (method 100), which computes none, says so
// instead of writing 0; and SAEM's evaluation-only run (/n 0), which reports
// the thetas its start-up and passes fitted, says that they are not the
// initial estimates.
#include <cmath>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

double ReportLL(const datatest::TempDir& dir) {
  return NumberAfter(ReadAll(dir.Path("out.txt")), "LogLikelihood = ");
}

// Before the mend, FO's table held the FOCE-ELS terms of its post-hoc pass
// (summing to -175.52 at /n 0 against the report's -183.24) and the naive
// pooled method's held zeros. The report has 5 decimals and each of the 16
// entries 8 significant digits.
TEST(LikelihoodTable, SumsToTheReportedLikelihoodForEveryMethod) {
  const char* const cases[] = {
      "/m 1 /n 3",          "/m 2 /n 3",
      "/m 3 /n 3",          "/m 4 /n 3",
      "/m 4 /n 0",          "/m 5 /n 3",
      "/m 5 /xfocehess 0 /n 3",
      "/m 5 /xnorderagq 3 /n 3",
      "/m 5 /xfocehess 0 /xnorderagq 3 /n 3",
      "/m 6 /n 3",          "/m 6 /n 0",
      "/m 7 /n 3",          "/m 7 /n 0",
      "/m 8 /n 3",          "/m 9 /n 3",
  };
  for (const char* options : cases) {
    SCOPED_TRACE(options);
    datatest::TempDir dir;
    const ExeRun r = RunModelExe(dir, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> table = DumpLLTable(ReadAll(dir.Path("dmp.txt")));
    ASSERT_EQ(table.size(), 16u);
    double sum = 0;
    for (double v : table) sum += v;
    EXPECT_NEAR(sum, ReportLL(dir), 2e-5);
    EXPECT_LT(sum, -100.0);  // not a table of zeros
  }
}

// The sampler moves the random effects and the thetas by their chains: no
// likelihood, no epsilon shrinkage and no omega of its own (it keeps the
// model's initial omega, the prior of its chains, which it used to show as
// zeros). Each file says it where its readers take a missing value.
TEST(LikelihoodTable, SamplerSaysItComputesNoLikelihood) {
  datatest::TempDir dir;
  const ExeRun r = RunModelExe(dir, "/m 100");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = ReadAll(dir.Path("out.txt"));
  EXPECT_NE(report.find("\nLogLikelihood = (not computed by method 100)\n"), std::string::npos)
      << report.substr(0, 600);
  EXPECT_NE(report.find("\nEpsShrinkage = NA\n"), std::string::npos);
  EXPECT_NE(report.find("\n# omega5: not estimated by method 100; the model's initial omega, "
                        "the prior of the sampler's random effects\n"),
            std::string::npos);

  const std::string dump = ReadAll(dir.Path("dmp.txt"));
  EXPECT_NE(dump.find("\"logLik\" = c(NA)"), std::string::npos);
  std::string missing = ", \"LL\" = c(NA";
  for (int k = 1; k < 16; ++k) missing += ", NA";
  EXPECT_NE(dump.find(missing + ")\n"), std::string::npos);
  const int n = GetNRanef5();
  ASSERT_GT(n, 0);
  std::vector<double> initial(static_cast<std::size_t>(n) * n, 0.0);
  GetInitialOmega5(initial.data());
  const std::size_t omega = dump.find("\"omega\" = matrix(");
  ASSERT_NE(omega, std::string::npos);
  const std::vector<double> shown = DumpNumbersFrom(dump, dump.find("as.numeric(c(", omega) + 13);
  ASSERT_EQ(shown.size(), initial.size());
  for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_DOUBLE_EQ(shown[k], initial[k]);

  // A bootstrap replicate's table row: its LL cell is R's missing value.
  datatest::TempDir boot;
  ASSERT_EQ(RunModelExe(boot, "/m 100 /boot 3").status, 0);
  const std::string table = ReadAll(boot.Path("out.csv"));
  const std::vector<std::string> row = CsvLineFields(table.substr(table.find('\n') + 1));
  ASSERT_GE(row.size(), 2u);
  EXPECT_EQ(row[0], "0");
  EXPECT_EQ(row[1], "NA");
}

// SAEM's /n 0 runs no iterations but its start-up and evaluation passes fit
// the thetas (here tvlKe -2.519 from -2.5, CEps 0.585 from 1), and those are
// the estimates reported: a warning names them. Method 3's /n 0 reports the
// initial estimates and gives no such warning.
TEST(LikelihoodTable, SaemEvaluationOnlyWarnsThatItsEstimatesAreNotTheInitialOnes) {
  struct Case {
    const char* options;
    bool warned;
  } const cases[] = {{"/m 7 /n 0", true}, {"/m 3 /n 0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    datatest::TempDir dir;
    const ExeRun r = RunModelExe(dir, c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = ReadAll(dir.Path("out.txt"));
    const double tvlKe = NumberAfter(report, "theta[0] = ");
    const std::string warning = "Warning: SAEM with /n 0 runs no iterations, but its start-up";
    if (c.warned) {
      EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("not the model's initial estimates (tvlKe "), std::string::npos);
      EXPECT_NE(r.err.find(", initially -2.5;"), std::string::npos);
      EXPECT_NE(report.find("# " + warning), std::string::npos);
      EXPECT_GT(std::fabs(tvlKe + 2.5), 1e-3);
    } else {
      EXPECT_EQ(r.err.find(warning), std::string::npos) << r.err;
      EXPECT_EQ(tvlKe, -2.5);
    }
  }
}

}  // namespace
