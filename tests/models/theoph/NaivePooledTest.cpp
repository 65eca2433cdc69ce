// The naive pooled engine (method 6) on theoph against R's nls fit of the
// pooled data: the estimates, -2LL, the variance inflation factors and the
// linearised standard errors, the variance-inflation files, and the
// linearised fallback of standard errors that failed.
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/ModelTestSupport.h"

namespace {

using refmodel::ExeRun;
using refmodel::ReadAll;
using refmodel::Reference;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line)) out.push_back(line);
  return out;
}

std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream s(line);
  while (std::getline(s, cell, ',')) out.push_back(cell);
  if (!line.empty() && line.back() == ',') out.push_back("");
  return out;
}

// The numbers of the log lines after the line that holds `title`, up to
// the first line that does not start with a number.
std::vector<std::vector<double>> TableAfter(const std::string& log, const std::string& title) {
  std::vector<std::vector<double>> rows;
  const std::vector<std::string> lines = Lines(log);
  size_t k = 0;
  while (k < lines.size() && lines[k].find(title) == std::string::npos) ++k;
  for (k += 2; k < lines.size(); ++k) {
    std::istringstream s(lines[k]);
    std::vector<double> row;
    std::string word;
    while (s >> word) {
      char* end = nullptr;
      const double v = std::strtod(word.c_str(), &end);
      row.push_back(*end == 0 ? v : NAN);
    }
    if (row.empty() || std::isnan(row[0])) break;
    rows.push_back(row);
  }
  return rows;
}

double Relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// One fit of theoph by method 6 with central-difference standard errors,
// shared by the tests of this file.
class NaivePooledTheoph : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new datatest::TempDir;
    run = new ExeRun(refmodel::RunModelExe(*dir, "/m 6 /n 50 /xstderr 1"));
  }
  static void TearDownTestSuite() {
    delete run;
    delete dir;
  }
  static std::string File(const char* name) { return ReadAll(dir->Path(name)); }
  static datatest::TempDir* dir;
  static ExeRun* run;
  Reference ref;
};
datatest::TempDir* NaivePooledTheoph::dir = nullptr;
ExeRun* NaivePooledTheoph::run = nullptr;

TEST_F(NaivePooledTheoph, EstimatesAndMinusTwoLLEqualThePooledLeastSquaresFit) {
  ASSERT_NE(run->out.find(" Normal exit from Naive Pooled         engine"), std::string::npos)
      << run->out << run->err;
  const std::string report = File("out.txt");
  const std::vector<double>& theta = ref["np_theta"];
  for (size_t i = 0; i < theta.size(); ++i) {
    const std::string key = "theta[" + std::to_string(i) + "] = ";
    const size_t at = report.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_LT(Relative(std::strtod(report.c_str() + at + key.size(), nullptr), theta[i]), 5e-5)
        << "theta " << i;
  }
  const std::string key = "final -LL from fcntheta1 in engine6=";
  const size_t at = run->out.find(key);
  ASSERT_NE(at, std::string::npos);
  const double minusLL = std::strtod(run->out.c_str() + at + key.size(), nullptr);
  EXPECT_NEAR(2 * minusLL, ref.One("np_minus2ll"), 1e-3);
  // Converged (the optimiser's code 1 to 3), no anomaly, no limit.
  EXPECT_NE(run->out.find(" Exit code="), std::string::npos);
  EXPECT_EQ(run->out.find("New obj value significantly worse"), std::string::npos);
}

TEST_F(NaivePooledTheoph, VarianceInflationFactorsAndLinearisedErrorsEqualTheReference) {
  const std::string log = File("tarvex7engine.log");
  const auto vinf = TableAfter(log, "Variance inflation factors");
  const std::vector<double>& packed = ref["np_vif_packed"];
  ASSERT_EQ(vinf.size(), packed.size()) << log;
  for (size_t p = 0; p < packed.size(); ++p)
    EXPECT_LT(Relative(vinf[p][2], packed[p]), 2e-4) << "packed element " << p + 1;

  // Columns: i, name, value, standard error, relative standard error.
  const auto se = TableAfter(log, "std errs from Variance inflation factors");
  ASSERT_EQ(se.size(), 4u) << log;
  const std::vector<double>& linse = ref["np_linearised_se"];
  for (size_t i = 0; i < linse.size(); ++i)
    EXPECT_LT(Relative(se[i][3], linse[i]), 2e-4) << "theta " << i + 1;
  // The residual deviation: sigma / sqrt(2 n) over the 132 observations.
  const double sigma = ref["np_theta"][3];
  EXPECT_LT(Relative(se[3][3], sigma / std::sqrt(2.0 * 132)), 1e-4);
  EXPECT_LT(Relative(se[3][4], 1 / std::sqrt(2.0 * 132)), 1e-6);

  // The text report reads the same factors through the engine's accessors.
  const std::string report = File("out.txt");
  EXPECT_NE(report.find("varFixefInf\n0.0057233 # tvlKe \n0.0064935 # tvlKa \n0.0026014 # tvlCl"),
            std::string::npos)
      << report;
}

TEST_F(NaivePooledTheoph, ObservationLeveragesOfEachSubjectSumToTheFixedEffectCount) {
  const std::vector<std::string> parm = Lines(File("VIFParm.csv"));
  const std::vector<std::string> obs = Lines(File("VIFObs.csv"));
  ASSERT_FALSE(parm.empty());
  ASSERT_FALSE(obs.empty());
  EXPECT_EQ(parm[0], "id1,id2,id3,id4,id5,nObs,VIF,PredName,ObsName,Parameter");
  EXPECT_EQ(obs[0], "id1,id2,id3,id4,id5,nObs,IVAR,VIF,PredName,ObsName");
  ASSERT_EQ(parm.size(), 1u + 12 * 3);
  ASSERT_EQ(obs.size(), 1u + 132);

  std::map<std::string, double> sums;
  std::map<std::string, int> counts;
  for (size_t k = 1; k < obs.size(); ++k) {
    const std::vector<std::string> f = CsvFields(obs[k]);
    ASSERT_EQ(f.size(), 10u) << obs[k];
    ASSERT_FALSE(f[7].empty()) << obs[k];
    sums[f[4]] += std::strtod(f[7].c_str(), nullptr);
    ++counts[f[4]];
    EXPECT_EQ(std::stoi(f[5]), 11) << obs[k];
  }
  ASSERT_EQ(sums.size(), 12u);
  for (const auto& s : sums) EXPECT_NEAR(s.second, 3.0, 1e-6) << "subject " << s.first;
  // Subject 1 against R: its observations' leverages, and below its VIFs.
  const std::vector<double>& leverage = ref["np_subject1_leverage"];
  for (size_t m = 0; m < leverage.size(); ++m) {
    const std::vector<std::string> f = CsvFields(obs[1 + m]);
    EXPECT_EQ(f[4], "\"1\"");
    EXPECT_NEAR(std::strtod(f[7].c_str(), nullptr), leverage[m], 1e-4 * leverage[m] + 1e-12);
  }
  const std::vector<double>& vif = ref["np_subject1_vif"];
  for (size_t k = 0; k < vif.size(); ++k)
    EXPECT_LT(Relative(std::strtod(CsvFields(parm[1 + k])[6].c_str(), nullptr), vif[k]), 1e-4);

  const char* names[] = {"\"tvlKe\"", "\"tvlKa\"", "\"tvlCl\""};
  for (size_t k = 1; k < parm.size(); ++k) {
    const std::vector<std::string> f = CsvFields(parm[k]);
    ASSERT_EQ(f.size(), 10u) << parm[k];
    EXPECT_EQ(f[9], names[(k - 1) % 3]) << parm[k];
    EXPECT_GT(std::strtod(f[6].c_str(), nullptr), 0.0) << parm[k];
  }
}

// At the start lKa = -4 the Hessian of -LL is not positive definite: the
// requested Hessian standard errors fail and the linearised ones take their
// place in "std_errors.asc".
TEST(NaivePooledTheophFallback, FailedHessianIsReplacedByTheLinearisedStandardErrors) {
  datatest::TempDir dir;
  {
    std::ofstream fx(dir.Path("fx.txt"));
    fx << "## Param, low, init, high\ntvlKa, , -4, \n";
  }
  const ExeRun run = refmodel::RunModelExe(dir, "/m 6 /n 0 /xstderr 1 /fixef fx.txt");
  ASSERT_NE(run.out.find(" iflagstderr,infohess,infoscore           1"), std::string::npos)
      << run.out << run.err;
  EXPECT_NE(run.out.find(" as a replacement for Hessian based std \n"
                         " errors (Hessian std err computation failed\n"),
            std::string::npos)
      << run.out;
  const std::vector<std::string> lines = Lines(ReadAll(dir.Path("std_errors.asc")));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "     nParam    Param_val         std.error_linmod");
  const Reference ref;
  const std::vector<double>& se = ref["np_start_linearised_se"];
  const double start[] = {-2.5, -4, -3, 1};
  for (int i = 0; i < 4; ++i) {
    std::istringstream s(lines[(size_t)i + 1]);
    int n = 0;
    double value = 0, error = 0;
    s >> n >> value >> error;
    EXPECT_EQ(n, i + 1);
    EXPECT_DOUBLE_EQ(value, start[i]);
    // Six significant digits in the file; the residual deviation 1/sqrt(2 n).
    const double expected = i < 3 ? se[(size_t)i] : 1 / std::sqrt(2.0 * 132);
    EXPECT_LT(Relative(error, expected), 2e-5) << lines[(size_t)i + 1];
  }
  EXPECT_NE(ReadAll(dir.Path("tarvex7engine.log"))
                .find(" Using linearized model (varinf) std errors\n"
                      " as a replacement for Hessian based std errors\n"),
            std::string::npos);
}

}  // namespace
