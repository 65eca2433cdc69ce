// The reference model pkpd: a joint PK/PD model with two observed variables
// and an error term each, EEps (term 0, additive, on EObs) and CEps (term 1,
// proportional, on CObs; the main one, in the last theta), fitted to the 30
// subjects reference.R simulated. reference.R computes every objective from
// the model's closed-form solution, independently of the engine: the
// FOCE-ELS optimum (methods 5 and 3 end there; method 3 reports its own
// linearised objective), the exact maximum-likelihood fit by adaptive
// quadrature (method 1's target) with its standard errors. SAEM updates each
// error term from its own observations and comes within their standard
// errors of the exact fit. The report lists the error terms in theta order,
// EpsShrinkage is the main term's, and the simulation mode gives each term
// its own initial deviation. (Before these mends a Gaussian fit stopped at
// once: the engine left the first error term's bounds at 0 and 0.)
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/EngineFitOutput.h"
#include "tests/models/SaemRunSupport.h"

using namespace refmodel;

namespace {

constexpr int kTheta = 9, kEta = 3;

// Estimates in the packed order (nine thetas, then omega's factor diagonal)
// within `fraction` of their standard errors (ml_se: the thetas, then the
// omega variances) of the optimum <prefix>theta, <prefix>omega_diag. The
// objectives are flat to that scale: a fit that agrees to 0.05 standard
// errors has found the optimum.
void ExpectNearOptimum(const Reference& ref, const std::string& prefix,
                       const std::vector<double>& packed, double fraction) {
  const std::vector<double>& theta = ref[prefix + "theta"];
  const std::vector<double>& omega = ref[prefix + "omega_diag"];
  const std::vector<double>& se = ref["ml_se"];
  ASSERT_EQ(packed.size(), static_cast<std::size_t>(kTheta + kEta));
  for (int i = 0; i < kTheta; ++i)
    EXPECT_NEAR(packed[i], theta[i], fraction * se[i]) << prefix << "theta " << i;
  for (int k = 0; k < kEta; ++k) {
    const double l = packed[kTheta + k];
    EXPECT_NEAR(l * l, omega[k], fraction * se[kTheta + k]) << prefix << "omega " << k;
  }
}

// theta[k] of a text report.
double ReportTheta(const std::string& out, int k) {
  return NumberAfter(out, "theta[" + std::to_string(k) + "] = ");
}

TEST(Pkpd, FoceElsReachesItsOptimum) {
  Reference ref;
  datatest::TempDir dir;
  const EngineRunResult r = RunEngine(dir, "/m 5 /n 200");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_GE(r.exitcode, 1);
  EXPECT_LE(r.exitcode, 3);
  EXPECT_NEAR(r.minus2ll, ref.One("els_minus2ll"), 0.01);
  ExpectNearOptimum(ref, "els_", r.packed, 0.05);
}

TEST(Pkpd, LindstromBatesEndsAtTheFoceElsOptimumWithItsOwnObjective) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3");
  ASSERT_EQ(run.status, 0) << run.err;
  const EngineFit fit = ParseEngineFit(run.out, "best FOCELogLike, ELS=");
  ASSERT_TRUE(fit.found) << run.out;
  EXPECT_GE(fit.exitcode, 1);
  EXPECT_LE(fit.exitcode, 3);
  EXPECT_NEAR(2 * fit.minusll, ref.One("lb_minus2ll"), 0.02);
  ExpectNearOptimum(ref, "els_", fit.packed, 0.05);
}

// ZUDOD's importance-sampling estimate of the exact likelihood, from the
// model's own initial estimates.
TEST(Pkpd, ZudodReachesTheExactLikelihoodOptimum) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 1 /n 100");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NEAR(2.0 * NumberAfter(run.out, "refloglike="), ref.One("ml_minus2ll"), 0.5);
  const std::string out = ReadAll(dir.Path("out.txt"));
  EXPECT_NE(out.find("ReturnCode = 1\n"), std::string::npos) << out;
  const std::vector<double>& theta = ref["ml_theta"];
  const std::vector<double>& se = ref["ml_se"];
  for (int k = 0; k < kTheta; ++k)
    EXPECT_NEAR(ReportTheta(out, k), theta[k], 0.5 * se[k]) << k;
}

// SAEM's M step updates CEps from the concentrations alone and EEps from
// the effects alone. Pooled, the effects' residuals (scaled by an EEps held
// at its start-up value) inflated CEps far beyond its standard error.
TEST(Pkpd, SaemUpdatesEachErrorTermFromItsOwnObservations) {
  Reference ref;
  datatest::TempDir dir;
  const SaemRunResult r = RunSaem(dir, "/m 8 /n 50");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  ASSERT_EQ(r.packed.size(), static_cast<std::size_t>(kTheta + kEta));
  const std::vector<double>& theta = ref["ml_theta"];
  const std::vector<double>& se = ref["ml_se"];
  EXPECT_NEAR(r.packed[8], theta[8], se[8]) << "CEps";
  EXPECT_NEAR(r.packed[7], theta[7], se[7]) << "EEps";
  // The held thetas are those without a random effect; both deviations move.
  EXPECT_NE(r.run.err.find("SAEM keeps tvlKa, tvlKe0, tvE0 and tvEmax at the values"),
            std::string::npos)
      << r.run.err;
  EXPECT_NE(r.run.err.find("move only the typical values of the random effects, omega, EEps "
                           "and CEps"),
            std::string::npos)
      << r.run.err;
  EXPECT_EQ(r.run.err.find("cannot keep the error terms apart"), std::string::npos);
}

// The report of an evaluation at the model's initial estimates: the error
// terms' deviations after the fixed effects in term order, and EpsShrinkage
// the main term's, as the engine log's warning says.
TEST(Pkpd, ReportShowsTheErrorTermsInThetaOrder) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 0");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string out = ReadAll(dir.Path("out.txt"));
  EXPECT_NE(out.find("\ttheta[7] = 2 \t# EEps\n\ttheta[8] = 0.2 \t# CEps\n"), std::string::npos)
      << out;
  const std::string log = ReadAll(dir.Path("tarvex7engine.log"));
  const double ceps = NumberAfter(log, "Epsilon shrinkage for CEps = ");
  const double eeps = NumberAfter(log, "Epsilon shrinkage for EEps = ");
  ASSERT_FALSE(std::isnan(ceps)) << log;
  ASSERT_FALSE(std::isnan(eeps)) << log;
  EXPECT_NE(ceps, eeps);
  EXPECT_NEAR(NumberAfter(out, "EpsShrinkage = "), ceps, 1e-5);
  EXPECT_NE(log.find(" Warning: only the epsilon shrinkage for CEps\n"), std::string::npos)
      << log;
}

// The simulation mode reads the deviations from their own slots: CEps 0.2
// and EEps 2 at every row of a simulation table.
TEST(Pkpd, SimulationGivesEachErrorTermItsInitialDeviation) {
  datatest::TempDir dir;
  std::ifstream cols(ModelFile("cols.txt"));
  std::ostringstream text;
  text << cols.rdbuf() << "simtbl(file=\"sim.csv\", CEps, EEps, time(0, 12))\n";
  dir.Write("cols.txt", text.str());
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_MODEL_EXE
                              "' /simvar C cols.txt '" +
                              ModelFile("data.csv") + "' >stdout.txt 2>stderr.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir.Path("stderr.txt"));
  const auto rows = CsvFileRows(dir.Path("sim.csv"));
  ASSERT_GT(rows.size(), 1u);
  const std::vector<std::string>& header = rows[0];
  const std::size_t n = header.size();
  ASSERT_GE(n, 2u);
  EXPECT_EQ(header[n - 2], "CEps");
  EXPECT_EQ(header[n - 1], "EEps");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), n) << i;
    EXPECT_EQ(std::atof(rows[i][n - 2].c_str()), 0.2) << i;
    EXPECT_EQ(std::atof(rows[i][n - 1].c_str()), 2.0) << i;
  }
}

}  // namespace
