// sleepstudy from starts far from its data's units: its random effects are
// additive in milliseconds, so a random effect's scale is some 25 ms where a
// log-scale effect's is some 0.3.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/LaplacianRunSupport.h"

using namespace refmodel;

namespace {

// The number after "<word>   <index>" on a console line of the run.
double ScaleLine(const std::string& out, const std::string& word, int index) {
  std::istringstream in(out.substr(out.find("data scales of the thetas")));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string w;
    int i = 0;
    double v = NAN;
    if (fields >> w >> i >> v && w == word && i == index) return v;
  }
  return NAN;
}

// The data scales in closed form at the model's start (tvb0 250, tvb1 10,
// random effects 0): with residuals r = y - 250 - 10 t of root mean square
// R over the N observations, subject j's slope of -LL in the intercept is
// -sum r / sigma^2 and in the slope -sum r t / sigma^2, and the scale
// sqrt(N / sum_j slope_j^2) measured against the residuals (sigma = R) is
// sqrt(N) R^2 / sqrt(sum_j (sum r)^2), the same for the theta and for its
// random effect.
TEST(PoorStartSleepstudy, DataScalesAreTheClosedForm) {
  std::ifstream data(std::string(TARVEX_MODEL_DIR) + "/data.csv");
  std::map<std::string, std::pair<double, double>> sums;  // by subject: sum r, sum r t
  double rr = 0;
  int n = 0;
  std::string line;
  while (std::getline(data, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string id;
    double t = 0, y = 0;
    char comma = 0;
    if (!std::getline(fields, id, ',') || !(fields >> t >> comma >> y)) continue;
    const double r = y - 250 - 10 * t;
    sums[id].first += r;
    sums[id].second += r * t;
    rr += r * r;
    ++n;
  }
  ASSERT_EQ(n, 180);
  double s0 = 0, s1 = 0;
  for (const auto& s : sums) {
    s0 += s.second.first * s.second.first;
    s1 += s.second.second * s.second.second;
  }
  const double r2 = rr / n;
  const double intercept = std::sqrt(n) * r2 / std::sqrt(s0);
  const double slope = std::sqrt(n) * r2 / std::sqrt(s1);

  datatest::TempDir dir;
  const ExeRun run = RunModelExe(dir, "/m 3 /n 0");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NEAR(ScaleLine(run.out, "theta", 1), intercept, 1e-6 * intercept);
  EXPECT_NEAR(ScaleLine(run.out, "theta", 2), slope, 1e-6 * slope);
  EXPECT_NEAR(ScaleLine(run.out, "eta", 1), intercept, 1e-6 * intercept);
  EXPECT_NEAR(ScaleLine(run.out, "eta", 2), slope, 1e-6 * slope);
  // The residual deviation has no data scale of its own.
  EXPECT_EQ(ScaleLine(run.out, "theta", 3), 0);
}

// From omega 2e-8 times the model's (variances 1e-5 and 5e-7, standard
// deviations of 0.003 and 0.0007 ms), every method called a fit converged
// (ReturnCode 1) at -LL 950.15 with omega unmoved, 74 above the optimum: at
// such a factor the objective's slope vanishes with the factor itself. Each
// random effect is now tried at its data scale and kept there when that fits
// better; every method reaches lme4's maximum-likelihood optimum, which
// method 3 and 5's objectives share with the exact likelihood of this linear
// model and FO's with them.
TEST(PoorStartSleepstudy, OmegaFarBelowTheDataReachesTheOptimum) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the runs need a process that has not read the data";
  Reference ref;
  struct Case {
    const char* method;
    std::vector<std::string> words;
    EngineEntry engine;
    const char* key;  // the engine's final -LL (TOTLAPLACE: its negative)
  };
  const Case cases[] = {
      {"FOCE-ELS", {"/m", "5", "/n", "300"}, engine7lagl, "TOTLAPLACE = "},
      {"Laplace", {"/m", "5", "/n", "300", "/xfocehess", "0"}, engine7lagl, "TOTLAPLACE = "},
      {"FOCE L-B", {"/m", "3", "/n", "300"}, engine7foce, "best FOCELogLike, ELS="},
      {"FO", {"/m", "4", "/n", "300"}, engine7fo, "best FO -LL, ELS="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    datatest::TempDir dir;
    ChildRun() = ChildEngineRun{{}, 300, 0, 2e-8, c.engine};
    const EngineRunResult r = EngineInAChild(dir, c.words);
    const double minus2ll = std::string(c.key) == "TOTLAPLACE = "
                                ? -2 * NumberAfter(r.run.out, c.key)
                                : 2 * NumberAfter(r.run.out, c.key);
    EXPECT_NEAR(minus2ll, ref.One("minus2ll"), 0.1);
    const double code = NumberAfter(r.run.out, "RESULT exit code");
    EXPECT_GE(code, 1);
    EXPECT_LE(code, 3);
  }
}

// From the residual deviation started at 0.25 ms (the model's 25 times
// 0.01), method 3 ended with ReturnCode 2 at -LL 876.47, 0.50 above lme4's
// optimum: its direct minimisation, on a first Hessian from far away, took
// steps too short to count while the gradient was 65 times its tolerance.
// One linearised iteration from the end finds a lower point, and the direct
// minimisation goes on from there to the optimum.
TEST(PoorStartSleepstudy, ResidualDeviationFarBelowTheDataReachesTheOptimum) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the run needs a process that has not read the data";
  Reference ref;
  const EngineRunResult r = FitWithResidualScaled({"/m", "3", "/n", "300"}, engine7foce, 0.01);
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_NEAR(2 * NumberAfter(r.run.out, "best FOCELogLike, ELS="), ref.One("minus2ll"), 0.1);
  const double code = NumberAfter(r.run.out, "RESULT exit code");
  EXPECT_GE(code, 1);
  EXPECT_LE(code, 3);
}

// The reaction times times 1e-6, every start scaled alike (the thetas,
// omega, the residual deviation): method
// 3 ended ReturnCode 2 at -LL 0.57 above its optimum, its typical-size
// floors (0.01 for a theta) some 40 to 1000 times the thetas. A floor is now
// at most a hundred times the standard-error scale that the data give, and
// the fit reaches lme4's optimum moved by the change of units (N ln 1e6).
TEST(PoorStartSleepstudy, ResponseInMillionthsReachesTheOptimum) {
  if (DataAlreadyRead()) GTEST_SKIP() << "the run needs a process that has not read the data";
  Reference ref;
  datatest::TempDir dir;
  std::ifstream in(ModelFile("data.csv"));
  std::ostringstream scaled;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    const std::size_t comma = line.rfind(',');
    if (line.empty() || line[0] == '#' || comma == std::string::npos) {
      scaled << line << "\n";
      continue;
    }
    char value[64];
    std::snprintf(value, sizeof value, "%.12g", 1e-6 * std::stod(line.substr(comma + 1)));
    scaled << line.substr(0, comma + 1) << value << "\n";
    ++n;
  }
  dir.Write("data.csv", scaled.str());
  dir.Write("start.csv", "## Param, low, init, high\ntvb0, , 250e-6,\ntvb1, , 10e-6,\n");
  ChildEngineRun run;
  run.maxiter = 300;
  run.engine = engine7foce;
  run.omegaScale = 1e-12;
  run.sigmaScale = 1e-6;
  ChildRun() = run;
  const EngineRunResult r = EngineInAChild(
      dir, {"/m", "3", "/n", "300", "/fixef", dir.Path("start.csv")}, dir.Path("data.csv"));
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  ASSERT_EQ(n, 180);
  EXPECT_NEAR(2 * NumberAfter(r.run.out, "best FOCELogLike, ELS="),
              ref.One("minus2ll") - 2 * n * std::log(1e6), 0.1);
  const double code = NumberAfter(r.run.out, "RESULT exit code");
  EXPECT_GE(code, 1);
  EXPECT_LE(code, 3);
}

// The standard errors of the fixed effects of a linear mixed model at its
// maximum-likelihood estimates in closed form: the inverse of sum_j X_j'
// V_j^-1 X_j with V_j = X_j omega X_j' + sigma^2 I (X_j: 1 and the days of
// subject j; by Woodbury, X' V^-1 X = (X'X - X'X (sigma^2 omega^-1 +
// X'X)^-1 X'X) / sigma^2), at reference.txt's optimum (lme4's).
std::vector<double> ClosedFormThetaErrors(const Reference& ref) {
  const std::vector<double>& om = ref["omega"];
  const double s2 = ref["theta"][2] * ref["theta"][2];
  const double det = om[0] * om[3] - om[1] * om[2];
  const double oi[4] = {om[3] / det, -om[1] / det, -om[2] / det, om[0] / det};
  std::map<std::string, std::vector<double>> days;
  std::ifstream data(std::string(TARVEX_MODEL_DIR) + "/data.csv");
  std::string line;
  while (std::getline(data, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string id;
    double t = 0;
    if (std::getline(fields, id, ',') && fields >> t) days[id].push_back(t);
  }
  double info[4] = {0, 0, 0, 0};  // column-major 2 x 2
  for (const auto& subject : days) {
    double a[4] = {0, 0, 0, 0};  // X'X
    for (double t : subject.second) {
      a[0] += 1;
      a[1] += t;
      a[3] += t * t;
    }
    a[2] = a[1];
    double m[4];  // sigma^2 omega^-1 + X'X, and its inverse
    for (int k = 0; k < 4; ++k) m[k] = s2 * oi[k] + a[k];
    const double dm = m[0] * m[3] - m[1] * m[2];
    const double mi[4] = {m[3] / dm, -m[1] / dm, -m[2] / dm, m[0] / dm};
    // a - a mi a
    double ami[4];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) ami[i + 2 * j] = a[i] * mi[2 * j] + a[i + 2] * mi[1 + 2 * j];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        info[i + 2 * j] += (a[i + 2 * j] - (ami[i] * a[2 * j] + ami[i + 2] * a[1 + 2 * j])) / s2;
  }
  const double di = info[0] * info[3] - info[1] * info[2];
  return {std::sqrt(info[3] / di), std::sqrt(info[0] / di)};
}

// The data shifted so that the fixed effects' optimum is 0 (the reaction
// minus lme4's intercept and slope times the days), fitted from thetas of
// 0: the fit ends with the thetas within 1e-6 of 0 or so, and the standard
// errors' forward-difference steps, which began at a thousandth of a theta's
// magnitude, could not grow in their few retries to where the change of -LL
// stands above its noise: method 3 reported SE(tvb0) 5.19 against 6.63,
// without a word (or, at 2e-8, a Hessian that is not positive definite).
// They now begin at the theta's typical size, and forward and central
// differences agree with the closed form.
TEST(PoorStartSleepstudy, StandardErrorsOfThetasAtZero) {
  Reference ref;
  const std::vector<double> exact = ClosedFormThetaErrors(ref);
  const double b0 = ref["theta"][0], b1 = ref["theta"][1];
  datatest::TempDir dir;
  std::ifstream data(std::string(TARVEX_MODEL_DIR) + "/data.csv");
  std::ostringstream shifted;
  shifted.precision(12);
  std::string line;
  while (std::getline(data, line)) {
    std::istringstream fields(line);
    std::string id;
    double t = 0, y = 0;
    char comma = 0;
    if (line.empty() || line[0] == '#' || !std::getline(fields, id, ',') ||
        !(fields >> t >> comma >> y)) {
      shifted << line << "\n";
      continue;
    }
    shifted << id << ", " << t << ", " << y - b0 - b1 * t << "\n";
  }
  dir.Write("data.csv", shifted.str());
  dir.Write("cols.txt", ReadAll(std::string(TARVEX_MODEL_DIR) + "/cols.txt"));
  dir.Write("fx.csv", "## Param, low, init, high\ntvb0, , 0,\ntvb1, , 0,\n");
  for (const char* words : {"/m 3 /n 300 /xstderr 2", "/m 3 /n 300 /xstderr 1",
                            "/m 5 /n 300 /xfocehess 0 /xstderr 2"}) {
    SCOPED_TRACE(words);
    const ExeRun run = RunModelExe(dir, std::string(words) + " /fixef fx.csv", dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<double> se = ExternalHessianErrors(ReadAll(dir.Path("std_errors.asc")));
    ASSERT_GE(se.size(), 2u) << run.out;
    EXPECT_NEAR(se[0], exact[0], 0.01 * exact[0]);
    EXPECT_NEAR(se[1], exact[1], 0.01 * exact[1]);
    std::remove(dir.Path("std_errors.asc").c_str());
  }
}

}  // namespace
