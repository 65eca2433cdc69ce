// Phenobarb's data rescaled, which the fit must see through: doses and
// concentrations in other units (x 0.0387) shift -LL by 155 ln 0.0387 to
// -1.19 at the same optimum, which is no stall; doses alone rescaled so that
// tvlV's estimate lies near 0 (0.0002), or at exactly 0, leave its standard
// error that of the original parametrisation (nlme: 0.0612), where the
// Hessian's step of 1 % of |tvlV| gave a tenth of it, or none.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// The data with the dose column (DOSE) times doseFactor and the
// concentrations (CONC) times concFactor, with the model's column
// definitions, in dir.
void WriteScaledData(const datatest::TempDir& dir, double doseFactor, double concFactor) {
  std::istringstream in(ReadAll(ModelFile("data.csv")));
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      out += line + "\n";
      continue;
    }
    std::vector<std::string> cells;
    std::istringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, ',')) cells.push_back(cell);
    for (std::size_t k : {std::size_t{2}, std::size_t{3}}) {
      if (cells[k].find('.') != std::string::npos && cells[k].find_first_of("0123456789") ==
                                                         std::string::npos)
        continue;  // "." marks an empty cell
      const double v = std::stod(cells[k]) * (k == 2 ? doseFactor : concFactor);
      std::ostringstream s;
      s.precision(17);
      s << v;
      cells[k] = " " + s.str();
    }
    for (std::size_t k = 0; k < cells.size(); ++k) out += (k ? "," : "") + cells[k];
    out += "\n";
  }
  dir.Write("data.csv", out);
  dir.Write("cols.txt", ReadAll(ModelFile("cols.txt")));
}

// tvlV's standard error from the report's varFix (the diagonal of its row).
double TvlVStandardError(const std::string& report) {
  const std::size_t at = report.find("\nvarFix");
  if (at == std::string::npos) return NAN;
  std::istringstream lines(report.substr(at + 1));
  std::string line;
  std::getline(lines, line);  // the heading
  std::getline(lines, line);  // tvlCl
  std::getline(lines, line);  // tvlCl, tvlV
  std::istringstream row(line);
  double cov = 0, var = NAN;
  row >> cov >> var;
  return std::sqrt(var);
}

struct DataRun {
  ExeRun run;
  std::string report;
};

DataRun RunOn(const datatest::TempDir& data, const std::string& arguments) {
  datatest::TempDir dir;
  DataRun r;
  r.run = RunModelExe(dir, arguments, data.path());
  r.report = ReadAll(dir.Path("out.txt"));
  return r;
}

TEST(PhenobarbScaleOfTheData, ObjectiveInOtherUnitsAtItsOptimumIsNoStall) {
  Reference ref;
  datatest::TempDir data;
  WriteScaledData(data, 0.0387, 0.0387);
  const DataRun r = RunOn(data, "/m 5 /n 300");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const double code = NumberAfter(r.report, "ReturnCode = ");
  EXPECT_GE(code, 1) << r.report;
  EXPECT_LE(code, 3) << r.report;
  EXPECT_EQ(r.run.err.find("ReturnCode = 9"), std::string::npos) << r.run.err;
  // The unscaled optimum of reference.R, shifted by 155 ln 0.0387: -1.18941.
  EXPECT_NEAR(NumberAfter(r.report, "LogLikelihood = "),
              -ref.One("lb_minus2ll") / 2 - 155 * std::log(0.0387), 2e-4)
      << r.report;
}

// Doses and concentrations times 1e-4: the residual deviation's optimum,
// 2.8e-4, lies below the fixed floor of 0.001 that once held it there (the
// fit reported converged 80 LL units short). The floor follows the scale of
// the initial residuals, and FOCE-ELS reaches the optimum shifted by
// 155 ln 1e-4. The model's start of the deviation, 1, is some 500 times the
// data's residuals: the run says so (a start that far off can lead the FO
// and Laplacian fits to a maximum where every prediction is near 0).
TEST(PhenobarbScaleOfTheData, DeviationInSmallUnitsIsNotHeldAtAFloor) {
  Reference ref;
  datatest::TempDir data;
  WriteScaledData(data, 1e-4, 1e-4);
  const DataRun r = RunOn(data, "/m 5 /n 300");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_NEAR(NumberAfter(r.report, "LogLikelihood = "),
              -ref.One("lb_minus2ll") / 2 - 155 * std::log(1e-4), 2e-3)
      << r.report;
  const double deviation = ref["lb_theta"][2] * 1e-4;
  EXPECT_NEAR(NumberAfter(r.report, "theta[2] = "), deviation, 0.01 * deviation) << r.report;
  EXPECT_NE(r.run.err.find("Warning: the residual error CEps starts at 1, "), std::string::npos)
      << r.run.err;
  EXPECT_NE(r.report.find("# Warning: the residual error CEps starts at 1, "),
            std::string::npos);
  // The data in their own units draw no such warning.
  datatest::TempDir own;
  WriteScaledData(own, 1, 1);
  EXPECT_EQ(RunOn(own, "/m 5 /n 0").run.err.find("residual error CEps starts"),
            std::string::npos);
}

// Doses times 1e-6, by the naive pooled method: with tvlV started shifted
// alike (the model's 0 - ln 1e6), the elimination is so fast that every
// prediction is near 0, and with tvlCl shifted too, the first line search
// ran tvlCl to -39.2, where nothing is eliminated. On both plateaus the
// gradient vanishes without an optimum, and the fit was reported converged
// (ReturnCode 1) at -LL 730.75 and 632.16, against 620.14 at the optimum
// (the data in their own units, where the check keeps ReturnCode 1; R's
// least-squares fit of reference.R gives the optimum).
TEST(PhenobarbScaleOfTheData, NaivePooledFitOnAPlateauIsNotCalledConverged) {
  Reference ref;
  const double optimum = ref.One("np_loglik");
  datatest::TempDir data, own;
  WriteScaledData(data, 1e-6, 1);
  WriteScaledData(own, 1, 1);
  const double shift = std::log(1e-6);
  const struct {
    const char* name;
    std::string fixef;
  } starts[] = {
      {"tvlV shifted", "tvlV, , " + std::to_string(shift) + ", \n"},
      {"tvlCl and tvlV shifted",
       "tvlCl, , " + std::to_string(-5 + shift) + ", \ntvlV, , " + std::to_string(shift) + ", \n"},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    data.Write("fx.csv", "## Param, low, init, high\n" + start.fixef);
    const DataRun r = RunOn(data, "/m 6 /n 300 /fixef " + data.Path("fx.csv"));
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const double ll = NumberAfter(r.report, "LogLikelihood = ");
    if (std::fabs(ll - optimum) > 0.05) {
      EXPECT_EQ(NumberAfter(r.report, "ReturnCode = "), 9) << r.report;
      // A theta run off to the plateau ("no longer depends on it"), or one
      // left at its start there ("does not depend on it").
      EXPECT_TRUE(r.run.err.find("no longer depends on it") != std::string::npos ||
                  r.run.err.find("does not depend on it") != std::string::npos)
          << r.run.err;
    }
  }
  const DataRun r = RunOn(own, "/m 6 /n 300");
  EXPECT_EQ(NumberAfter(r.report, "ReturnCode = "), 1) << r.report;
  EXPECT_NEAR(NumberAfter(r.report, "LogLikelihood = "), optimum, 1e-4);
  const std::vector<double>& theta = ref["np_theta"];
  for (std::size_t k = 0; k < theta.size(); ++k)
    EXPECT_NEAR(NumberAfter(r.report, "theta[" + std::to_string(k) + "] = "), theta[k],
                1e-4 * std::fabs(theta[k]))
        << "theta " << k;
}

TEST(PhenobarbScaleOfTheData, StandardErrorOfAThetaNearOrAtZeroIsThatOfTheThetaShifted) {
  Reference ref;
  // Doses times exp(kShift) move tvlV = log V by kShift (and tvlCl with it):
  // to 0 from the optimum of reference.R.
  const double kShift = -ref["lb_theta"][1];
  datatest::TempDir original, shifted;
  WriteScaledData(original, 1, 1);
  WriteScaledData(shifted, std::exp(kShift), 1);
  const double nlme = ref["theta_se_nlme"][1];
  // The fits: FOCE-ELS, Laplace, and the Lindstrom-Bates objective with its
  // random effects re-estimated at each point (noise of about 1e-4 in -LL).
  for (const char* method : {"/m 5", "/m 5 /xfocehess 0", "/m 3"}) {
    const std::string args = std::string(method) + " /n 300 /xstderr 1";
    const DataRun a = RunOn(original, args), b = RunOn(shifted, args);
    ASSERT_EQ(b.run.status, 0) << b.run.err;
    EXPECT_NEAR(NumberAfter(b.report, "theta[1] = "), 0, 0.01) << method;
    const double seA = TvlVStandardError(a.report), seB = TvlVStandardError(b.report);
    EXPECT_NEAR(seB, seA, 0.02 * seA) << method;
    EXPECT_NEAR(seB, nlme, 0.1 * nlme) << method;
    EXPECT_EQ(b.run.err.find("Standard errors"), std::string::npos) << b.run.err;
  }
  // Evaluated at tvlV = 0 exactly, against the same point of the original
  // parametrisation (tvlV = 0.366, tvlCl moved with it).
  original.Write("fx.csv", "## Param, low, init, high\ntvlCl, , -5, \ntvlV, , " +
                               std::to_string(-kShift) + ", \n");
  shifted.Write("fx.csv", "## Param, low, init, high\ntvlCl, , " + std::to_string(-5 + kShift) +
                              ", \ntvlV, , 0, \n");
  const DataRun a = RunOn(original, "/m 5 /n 0 /xstderr 1 /fixef " + original.Path("fx.csv"));
  const DataRun b = RunOn(shifted, "/m 5 /n 0 /xstderr 1 /fixef " + shifted.Path("fx.csv"));
  ASSERT_EQ(b.run.status, 0) << b.run.err;
  EXPECT_NE(b.report.find("\ttheta[1] = 0 "), std::string::npos) << b.report;
  const double seA = TvlVStandardError(a.report), seB = TvlVStandardError(b.report);
  ASSERT_FALSE(std::isnan(seB)) << b.run.err << b.report;
  EXPECT_NEAR(seB, seA, 0.01 * seA);
}

}  // namespace
