// The sampling engines on oralwt, a one-compartment oral model with a lag
// time, clearance that depends on body weight and combined error, on data
// whose exact maximum-likelihood fit reference.R computes by adaptive
// Gauss-Hermite quadrature (and the model's likelihood, checked first). Its
// C matrix carries the weight effect in the row of clearance's random
// effect, so ZUDOD's regression estimates it; the lag time and the
// proportional error are extra columns, which ZUDOD fits over its SIR draws
// together with the residual error, and which SAEM holds.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// The thetas of the report, in the model's order (CEps last).
std::vector<double> ReportThetas(const std::string& out) {
  std::vector<double> theta;
  for (int k = 0; k < 7; ++k) theta.push_back(NumberAfter(out, "theta[" + std::to_string(k) + "] = "));
  return theta;
}

const char kUntrusted[] = "ZUDOD's estimates cannot be trusted";

// The model against R's closed form: adaptive quadrature of 7 points per
// random effect at the model's initial estimates (method 5, /n 0) gives the
// -2LL that reference.R computes the same way, to the difference of the two
// quadratures' scalings (0.008 here; 0.004 with 9 points, 0.002 with 11).
TEST(ModelOralwt, LikelihoodEqualsTheIndependentQuadrature) {
  Reference ref;
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 5 /xnorderagq 7 /n 0");
  ASSERT_EQ(run.status, 0) << run.err;
  const double ll = NumberAfter(ReadAll(dir.Path("out.txt")), "LogLikelihood =");
  EXPECT_NEAR(-2 * ll, ref.One("minus2ll_agq7_model_start"), 0.02);
}

// From the model's start and from one on the other side of the optimum for
// every theta the /fixef file reaches (CEps is no fixed effect): the
// log-likelihood within 0.5 of the exact maximum, the thetas that no random
// effect carries (tvlTlag, CMultStdev, and CEps) and the weight effect
// within one standard error of it, and no theta left short of it.
TEST(ZudodOralwt, ReachesTheExactOptimumFromBothSides) {
  Reference ref;
  const std::vector<double>& theta = ref["theta"];
  const std::vector<double>& se = ref["se"];
  ASSERT_EQ(theta.size(), 7u);
  const struct {
    const char* name;
    const char* inits;
  } starts[] = {
      {"the model's start", ""},
      {"the other side",
       "## Param, low, init, high\ntvlCl, ., 1.7, .\ndlCldlWT, ., 1.2, .\ntvlV, ., 4, .\n"
       "tvlKa, ., 0.8, .\ntvlTlag, ., -1.6, .\nCMultStdev, 0, 0.05, .\n"},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    datatest::TempDir dir;
    std::string args = "/m 1 /n 20 /xisample 300 /xmcpem 0";
    if (*start.inits) {
      dir.Write("inits.csv", start.inits);
      args += " /fixef inits.csv";
    }
    const ExeRun run = RunModelExe(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find(kUntrusted), std::string::npos) << run.err;
    const double ll = NumberAfter(run.out, "acclike=");
    EXPECT_NEAR(-2 * ll, ref.One("minus2ll"), 1.0);
    const std::vector<double> fit = ReportThetas(ReadAll(dir.Path("out.txt")));
    for (int k : {1, 4, 5, 6}) EXPECT_NEAR(fit[k], theta[k], se[k]) << k;
  }
}

// A run too short to bring the lag time to the maximum: the check after the
// iterations names it with where the slope of the log-likelihood puts the
// maximum and how much it rises toward it, and the report says the fit is
// not to be trusted.
TEST(ZudodOralwt, ThetaLeftShortOfTheMaximumIsNamed) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 1 /n 2 /xisample 120 /xmcpem 0");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Warning: ZUDOD's estimates cannot be trusted (ReturnCode = 8): its 2 "
                         "iterations left tvlTlag ("),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("from -0.9 at the start: the slope of the log-likelihood there puts the "
                         "maximum about "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(" standard errors below it, and the log-likelihood is "),
            std::string::npos)
      << run.err;
  const std::string out = ReadAll(dir.Path("out.txt"));
  EXPECT_EQ(NumberAfter(out, "ReturnCode ="), 8.0) << out;
  EXPECT_NE(out.find("# Warning: ZUDOD's estimates cannot be trusted"), std::string::npos);
  EXPECT_NE(ReadAll(dir.Path("tarvex7engine.log")).find(kUntrusted), std::string::npos);
}

// On lagkink/data.csv the maximum of the likelihood in tvlTlag sits at a
// kink (a sample at 0.5 h, the lag time 0.5 h): the slope there is steep,
// but the log-likelihood falls on the far side, and the check takes no
// theta for one left short of the maximum.
TEST(ZudodOralwt, MaximumAtAKinkIsNoThetaLeftShort) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 1 /n 20 /xisample 300 /xmcpem 0", ModelFile("lagkink"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find(kUntrusted), std::string::npos) << run.err;
  EXPECT_EQ(NumberAfter(ReadAll(dir.Path("out.txt")), "ReturnCode ="), 4.0);
  // tvlTlag's slope (the first of the active thetas, tvlTlag and
  // CMultStdev) is beyond the limit; its maximum is the kink.
  const double slope = NumberAfter(run.out, "score statistics of the active thetas=");
  EXPECT_GT(std::fabs(slope), 3.0) << run.out;
  EXPECT_NEAR(NumberAfter(ReadAll(dir.Path("out.txt")), "theta[4] = "), std::log(0.5), 0.002);
}

// SAEM moves only the regression's thetas, omega and the residual error: it
// names the extra columns it holds at their start-up values.
TEST(SaemOralwt, ThetasItHoldsAreNamed) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 8 /n 2");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Warning: SAEM keeps tvlTlag and CMultStdev at the values its start-up "
                         "gave them"),
            std::string::npos)
      << run.err;
}

// A folder with the model's cols.txt and its data with every row's weight
// set to weight.
struct OneWeight : EditedDataFolder {
  explicit OneWeight(double weight)
      : EditedDataFolder([weight](std::vector<std::string>& f) {
          f[3] = std::to_string(weight);
          return true;
        }) {}
};

// Every subject given one weight: at 70 kg log(WT/70) is 0 throughout and
// the weight effect's column of the C matrix is 0; at 80 kg it is a
// multiple of tvlCl's. ZUDOD's regression then fits the typical values the
// data inform and holds dlCldlWT where it started (before, it solved
// nothing and ended at the start, -LL 245.4). Either way the typical
// clearance at the one weight, tvlCl + dlCldlWT log(WT/70), is the same,
// and the weight effect is named.
TEST(ZudodOralwt, WeightTheSameForEverySubjectIsNamedAndTheRestFitted) {
  const double weights[] = {70, 80};
  double clearance[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(weights[k]);
    const OneWeight data(weights[k]);
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, "/m 1 /n 20 /xisample 300 /xmcpem 0", data.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(std::string("Warning: The data do not inform dlCldlWT: its column of "
                                       "the C matrix is ") +
                           (k == 0 ? "0 for every subject" : "a multiple of that of tvlCl")),
              std::string::npos)
        << run.err;
    const std::string out = ReadAll(dir.Path("out.txt"));
    const std::vector<double> fit = ReportThetas(out);
    EXPECT_EQ(fit[1], 0.3);
    clearance[k] = fit[0] + fit[1] * std::log(weights[k] / 70.0);
    EXPECT_GT(NumberAfter(out, "LogLikelihood ="), -162.0);
  }
  EXPECT_NEAR(clearance[0], clearance[1], 0.02);
}

// FOCE fits every theta, so at 80 kg it splits the typical clearance between
// tvlCl and dlCldlWT in one of many ways that fit alike; the end names the
// weight effect with the combination the data inform, tvlCl + log(80/70)
// dlCldlWT, at the value the report's thetas give (before: ReturnCode 2 and
// no word).
TEST(FoceOralwt, WeightTheSameForEverySubjectIsNamedWithWhatTheDataInform) {
  const OneWeight data(80);
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 200", data.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string out = ReadAll(dir.Path("out.txt"));
  EXPECT_EQ(NumberAfter(out, "ReturnCode ="), 9.0);
  const std::string head =
      "Warning: The estimation did not converge (ReturnCode = 9) in dlCldlWT: the data do not "
      "inform it: its column of the C matrix is a multiple of that of tvlCl for every subject "
      "with observations (a covariate with one value throughout, or covariates alike), so the "
      "data inform only tvlCl + ";
  const std::size_t at = run.err.find(head);
  ASSERT_NE(at, std::string::npos) << run.err;
  const std::string rest = run.err.substr(at + head.size());
  EXPECT_NEAR(std::stod(rest), std::log(80.0 / 70.0), 1e-5) << rest;
  const std::vector<double> fit = ReportThetas(out);
  EXPECT_NEAR(NumberAfter(rest, "which the fit put at"), fit[0] + std::log(80.0 / 70.0) * fit[1],
              1e-4)
      << rest;
}

// Every check of SAEM's end says what it found: at 70 kg the regression
// holds dlCldlWT, and the end probe, which leaves it out, finds that the
// Laplacian -LL falls along CMultStdev, which the iterations hold where the
// start-up put it. Both are warned, one line each, ReturnCode 9 (before,
// the naming of dlCldlWT made the code 9 first and the probe did not run:
// the warning named dlCldlWT alone).
TEST(SaemOralwt, HeldThetaAndTheEndProbesFindingAreBothSaid) {
  const OneWeight data(70);
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 7 /n 60 /xisample 300", data.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(NumberAfter(ReadAll(dir.Path("out.txt")), "ReturnCode ="), 9.0);
  const std::string head = "Warning: The estimation did not converge (ReturnCode = 9) in ";
  EXPECT_NE(run.err.find(head + "CMultStdev: at its estimates the Laplacian -LL of the random "
                                "effects' modes falls by "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(head + "dlCldlWT: the data do not inform it: its column of the C "
                                "matrix is 0 for every subject"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("dlCldlWT: -LL changes"), std::string::npos) << run.err;
}

}  // namespace
