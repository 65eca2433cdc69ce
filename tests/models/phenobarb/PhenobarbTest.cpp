// The reference model phenobarb on R's Phenobarb data: a closed-form model
// with a dose point. Its predictions against nlme's phenoModel (the
// superposition of the bolus doses), its prediction gradients against
// central differences, bolus, infusion and steady-state doses of a data set
// of its own against the exact solution, and the default fit of its
// executable against nlme's maximum likelihood.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

class Phenobarb : public ::testing::Test {
 protected:
  void SetUp() override { LoadedData::Get(); }
  Reference ref;
};

TEST_F(Phenobarb, DataSetReadsAsFiftyNineSubjectsWith155Observations) {
  ASSERT_EQ(nSubjectRecords, 59);
  EXPECT_EQ(TotalObservations(), 155);
}

// Every subject's predictions at nlme's estimates and random effects equal
// the superposition of its doses that reference.R checked against nlme's own
// fitted values: the closed form is exact, so to rounding.
TEST_F(Phenobarb, PredictionsEqualNlmesSuperpositionOfTheDoses) {
  for (double idValue : ref["subjects"]) {
    const std::string id = std::to_string(static_cast<int>(idValue));
    const int index = LoadedData::Get().SubjectIndex(id);
    ASSERT_GE(index, 0) << id;
    const std::vector<double> yp = SubjectPredictions(index, ref["theta"], ref["eta_" + id]);
    const std::vector<double>& expected = ref["pred_" + id];
    ASSERT_EQ(yp.size(), expected.size()) << id;
    for (size_t k = 0; k < yp.size(); ++k)
      EXPECT_NEAR(yp[k], expected[k], 1e-12 * std::fabs(expected[k])) << id << " " << k;
  }
}

// The sensitivities advanced in closed form against central differences of
// the predictions, for subjects with one and with many doses.
TEST_F(Phenobarb, PredictionGradientsEqualCentralDifferences) {
  const std::vector<double>& theta = ref["theta"];
  for (const char* id : {"1", "2", "27", "59"}) {
    const int index = LoadedData::Get().SubjectIndex(id);
    const std::vector<double> eta = {0.2, -0.3};
    std::vector<double> gradient;
    const std::vector<double> yp = SubjectPredictions(index, theta, eta, nullptr, &gradient);
    const double h = 1e-6;
    for (int k = 0; k < 2; ++k) {
      std::vector<double> up = eta, down = eta;
      up[k] += h;
      down[k] -= h;
      const std::vector<double> yu = SubjectPredictions(index, theta, up);
      const std::vector<double> yd = SubjectPredictions(index, theta, down);
      for (size_t j = 0; j < yp.size(); ++j) {
        const double cd = (yu[j] - yd[j]) / (2 * h);
        EXPECT_NEAR(gradient[2 * j + k], cd, 1e-7 * (std::fabs(cd) + 1e-3))
            << "subject " << id << " observation " << j << " eta " << k;
      }
    }
  }
}

// A data set of its own: subject 1 takes an infusion of 100 over 10 h from
// 0 h and a bolus of 50 at 20 h; subject 2 is at steady state on 100 every
// 24 h and takes the next dose at 0 h. With /n 0 the population predictions
// (PRED of the report's residuals, 6 digits) are at the initial estimates
// tvlCl = -5, tvlV = 0: V = 1, K = exp(-5), and A follows the exact
// solution of dA/dt = -K A + R.
TEST_F(Phenobarb, InfusionBolusAndSteadyStateFollowTheExactSolution) {
  datatest::TempDir dir;
  dir.Write("cols.txt",
            "id(ID)\ntime(TIME)\ndose(A = DOSE, RATE)\nobs(CObs = CONC)\n"
            "ss(SS, 100 bolus(A) 24 dt)\n");
  const double times[] = {2, 10, 15, 20, 30, 100, 400};
  std::string data = "## ID, TIME, DOSE, RATE, SS, CONC\n1, 0, 100, 10, ., .\n";
  for (double t : times) {
    data += "1, " + std::to_string(t) + ", ., ., ., 1\n";
    if (t == 20) data += "1, 20, 50, ., ., .\n";  // after the sample at 20 h
  }
  data += "2, 0, 100, ., 1, .\n";
  for (double t : times) data += "2, " + std::to_string(t) + ", ., ., ., 1\n";
  dir.Write("data.csv", data);
  const std::string command = "cd '" + dir.path() + "' && '" TARVEX_MODEL_EXE
                              "' /m 4 /n 0 cols.txt data.csv out.txt >stdout.txt 2>stderr.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir.Path("stderr.txt"));
  const std::string report = ReadAll(dir.Path("out.txt"));
  const double K = std::exp(-5.0), R = 10;
  auto exact = [&](int subject, double t) {
    if (subject == 2) return 100 / (1 - std::exp(-K * 24)) * std::exp(-K * t);
    const double infused = t <= 10 ? R / K * (1 - std::exp(-K * t))
                                   : R / K * (1 - std::exp(-K * 10)) * std::exp(-K * (t - 10));
    return infused + (t > 20 ? 50 * std::exp(-K * (t - 20)) : 0.0);
  };
  std::istringstream lines(report.substr(report.find("residuals\n")));
  std::string line;
  std::getline(lines, line);  // "residuals"
  std::getline(lines, line);  // the header
  int rows = 0;
  while (std::getline(lines, line) && line.find('\t') != std::string::npos) {
    std::istringstream fields(line);
    std::string ids, ivar, tad, pred;
    std::getline(fields, ids, '\t');
    std::getline(fields, ivar, '\t');
    std::getline(fields, tad, '\t');
    std::getline(fields, pred, '\t');
    const int subject = ids.find("\"2\"") != std::string::npos ? 2 : 1;
    const double t = std::stod(ivar), expected = exact(subject, t);
    EXPECT_NEAR(std::stod(pred), expected, 1e-5 * expected) << "subject " << subject << " t " << t;
    ++rows;
  }
  EXPECT_EQ(rows, 14) << report;
}

// The default method (first-order conditional estimation) with standard
// errors from the model's initial estimates reaches the optimum of its own
// objective, found by direct optimisation in R (0.18 above nlme's
// alternating fit in log-likelihood; the thetas within a tenth of nlme's
// standard errors of it), and its report shows the log-parameters without a
// unit and no ODE level.
TEST_F(Phenobarb, DefaultFitReachesNlmesMaximumLikelihood) {
  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/n 100 /xstderr 1");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string report = ReadAll(dir.Path("out.txt"));
  auto after = [&](const std::string& key) { return NumberAfter(report, key); };
  EXPECT_NEAR(after("LogLikelihood = "), -ref.One("lb_minus2ll") / 2, 0.01) << report;
  EXPECT_GT(after("LogLikelihood = "), ref.One("loglik")) << report;
  const std::vector<double>& theta = ref["lb_theta"];
  const std::vector<double>& se = ref["theta_se_nlme"];
  EXPECT_NEAR(after("theta[0] = "), theta[0], 0.1 * se[0]);
  EXPECT_NEAR(after("theta[1] = "), theta[1], 0.1 * se[1]);
  EXPECT_NEAR(after("theta[2] = "), theta[2], 1e-2 * theta[2]);
  EXPECT_NE(report.find("\t# tvlCl\n"), std::string::npos) << report;
  EXPECT_NE(report.find("# ODE level: requested, used = 10, 0\n"), std::string::npos);
  EXPECT_NE(report.find("varFix"), std::string::npos) << report;
}

}  // namespace
