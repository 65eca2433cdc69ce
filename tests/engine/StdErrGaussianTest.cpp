// The standard-error step on a Gaussian model whose covariance of estimates
// is known in closed form (StdErrTestSupport.h): the Hessian by central and
// forward differences, the score and sandwich against the analytic scores,
// the automatic choice, the driver's table, "std_errors.asc" and the
// estimates left after the step.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/StdErrTestSupport.h"

namespace {

GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

// Every entry within tol of the expected one, relative to the scale of its
// row and column (sqrt of the two expected variances).
void ExpectCovariance(const Matrix& got, const Matrix& want, double tol, const char* what) {
  for (std::size_t i = 0; i < want.size(); ++i)
    for (std::size_t j = 0; j < want.size(); ++j) {
      const double scale = std::sqrt(want[i][i] * want[j][j]);
      EXPECT_NEAR(got[i][j], want[i][j], tol * scale) << what << " (" << i + 1 << "," << j + 1 << ")";
    }
}

// Internal covariances from the closed form: the Hessian's through the
// inverse Jacobian, the score's and sandwich's from the analytic scores.
struct ScoreTruth {
  Matrix scoreInt, scoreExt, sandInt, sandExt;
};
ScoreTruth ScoreClosedForm() {
  const std::vector<double> x = GaussianEstimates();
  const Matrix j = GaussianJacobian(x), ji = Inverse(j);
  const Matrix hessInt = Product(Product(ji, GaussianCovariance()), Transpose(ji));
  Matrix s(5, std::vector<double>(5, 0.0));
  for (const auto& gs : GaussianScores(x))
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) s[(std::size_t)a][(std::size_t)b] += gs[(std::size_t)a] * gs[(std::size_t)b];
  ScoreTruth t;
  t.scoreInt = Inverse(s);
  t.scoreExt = Product(Product(j, t.scoreInt), Transpose(j));
  t.sandInt = Product(Product(hessInt, s), hessInt);
  t.sandExt = Product(Product(j, t.sandInt), Transpose(j));
  return t;
}

// The standard errors of one coordinate block of "std_errors.asc": rows of
// number, value and the Hessian, sandwich and score columns.
std::vector<std::vector<double>> AscRows(const std::string& text, const char* heading) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text.substr(text.find(heading)));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream r(line);
    std::vector<double> v(5);
    for (double& e : v) r >> e;
    rows.push_back(v);
  }
  return rows;
}

TEST_F(StdErrTest, HessianOfTheGaussianModelGivesTheClosedFormCovariance) {
  struct Case {
    int differences;
    double step;
    double tol;
  };
  // The steps are chosen to change -LL by about 0.03 (central) or 0.01
  // (forward), some 0.25 and 0.1 of a standard error, where an objective
  // that re-estimates random effects has left its noise behind: on six
  // subjects, whose standard errors of omega are 30 % of omega, the central
  // differences stay within 5e-4 of the closed form, the forward ones,
  // whose error is of the first order in the step, within 25 % (on the
  // reference models 2 to 3 %).
  for (const Case c : {Case{1, 0.01, 5e-4}, Case{2, 0.001, 0.25}}) {
    GaussianModel();
    g.iflagstderr = c.differences;
    g.tolstderr = c.step;
    Run(0, GaussianEstimates());
    ASSERT_EQ(g.infohess, 0) << c.differences;
    const Matrix want = GaussianCovariance();
    ExpectCovariance(External(se.hesscovparam_ext, 5), want, c.tol, "Hessian");
    // Every block of the driver's table holds the external covariance.
    for (int b = 1; b <= 3; ++b)
      for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(Table(b, i, j), se.hesscovparam_ext(i, j));
    // "std_errors.asc": the Hessian column of the external block; the score
    // and sandwich columns were never computed.
    const auto rows = AscRows(ReadFileText("std_errors.asc"), "external_coords");
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(rows[(std::size_t)i][2], std::sqrt(want[(std::size_t)i][(std::size_t)i]),
                  c.tol * std::sqrt(want[(std::size_t)i][(std::size_t)i]) + 1e-6);
      EXPECT_EQ(rows[(std::size_t)i][3], 0.0);
      EXPECT_EQ(rows[(std::size_t)i][4], 0.0);
    }
    EXPECT_EQ(g.iflagwhichstderr, 0);
    ResetEngineState();
  }
}

TEST_F(StdErrTest, CentralHessianCostsOneEvaluationPerTrialPointAndEndsAtTheBase) {
  GaussianModel();
  Run(0, GaussianEstimates());
  // restore, hesscalculationdiff's f0, then dd2fdcen: its base, two points
  // on each axis per step tried (the first, and those chosen after it), four
  // per pair of parameters, its closing evaluation; then hessiancalculation's
  // closing evaluation at xbase.
  const std::size_t n = 5;
  const std::vector<double> x = GaussianEstimates();
  std::size_t axis = 0;
  for (const auto& p : evaluations.points) {
    std::size_t moved = 0;
    for (std::size_t k = 0; k < n; ++k) moved += p[k] != x[k];
    axis += moved == 1;
  }
  EXPECT_GE(axis, 2 * n);
  EXPECT_LE(axis, 2 * n * 6);  // at most six steps tried on an axis
  EXPECT_EQ(axis % 2, 0u);
  EXPECT_EQ(evaluations.points.size(), 1 + 1 + (1 + axis + 2 * n * (n - 1) + 1) + 1);
  for (std::size_t k = 0; k < n; ++k) EXPECT_DOUBLE_EQ(evaluations.points.back()[k], x[k]);
}

TEST_F(StdErrTest, ScoreSandwichAndAutomaticKindsAgainstTheAnalyticScores) {
  struct Case {
    int kind;
    int settled;
    const char* lastLogBlock;
  };
  const Case cases[] = {
      {1, 1, "Sandwich based std error successful"},
      {2, 2, "Score based  std error successful"},
      {3, 1, "Sandwich based std error successful"},
  };
  for (const Case& c : cases) {
    GaussianModel();
    const ScoreTruth t = ScoreClosedForm();
    Run(c.kind, GaussianEstimates());
    ASSERT_EQ(se.infoscore, 0) << c.kind;
    EXPECT_EQ(g.iflagwhichstderr, c.settled) << c.kind;
    ExpectCovariance(External(se.scorecovparam_int, 5), t.scoreInt, 1e-2, "score internal");
    ExpectCovariance(External(se.scorecovparam_ext, 5), t.scoreExt, 1e-2, "score external");
    const EngineArray<double>& used = c.settled == 1 ? se.sandcovparam_ext : se.scorecovparam_ext;
    if (c.settled == 1) ExpectCovariance(External(se.sandcovparam_ext, 5), t.sandExt, 1e-2, "sandwich");
    for (int b = 1; b <= 3; ++b)
      for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(Table(b, i, j), used(i, j)) << c.kind;
    const std::string log = Log();
    EXPECT_NE(log.find(c.lastLogBlock), std::string::npos) << c.kind;
    if (c.kind == 3) {
      // Hessian, score, the choice, then the sandwich table.
      const std::size_t hess = log.find("Hessian based std error successful");
      const std::size_t score = log.find("Score based  std error successful");
      const std::size_t choice = log.find(
          " Auto-detect: selecting appropriate type of STDERR:\n"
          " Auto-detect: Sandwich is chosen since both Score and Hessian succeeded\n");
      const std::size_t sand = log.find("Sandwich based std error successful");
      EXPECT_LT(hess, score);
      EXPECT_LT(score, choice);
      EXPECT_LT(choice, sand);
      EXPECT_NE(sand, std::string::npos);
    }
    // The score step moved the parameters; the estimates are back.
    const std::vector<double> x = GaussianEstimates();
    EXPECT_DOUBLE_EQ(g.theta(1), x[0]) << c.kind;
    EXPECT_DOUBLE_EQ(g.sigmalchol, x[1]) << c.kind;
    EXPECT_DOUBLE_EQ(g.omega(1, 1), x[2] * x[2]) << c.kind;
    EXPECT_DOUBLE_EQ(g.omega(2, 1), x[2] * x[3]) << c.kind;
    EXPECT_DOUBLE_EQ(g.omega(2, 2), x[3] * x[3] + x[4] * x[4]) << c.kind;
    EXPECT_EQ(g.isinglesub, 0);
    ResetEngineState();
  }
}

TEST_F(StdErrTest, EstimatesAreReportedAsTheEngineLeftThem) {
  GaussianModel();
  Run(1, GaussianEstimates());
  const std::vector<double> x = GaussianEstimates();
  for (int k = 1; k <= 5; ++k) EXPECT_DOUBLE_EQ(se.xparam_int(k), x[(std::size_t)k - 1]);
  EXPECT_DOUBLE_EQ(se.xparam_ext(3), x[2] * x[2]);
  EXPECT_DOUBLE_EQ(se.xparam_ext(4), x[2] * x[3]);
  const auto rows = AscRows(ReadFileText("std_errors.asc"), "internal_coords");
  ASSERT_EQ(rows.size(), 5u);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(rows[(std::size_t)k][1], x[(std::size_t)k], 1e-5 * std::fabs(x[(std::size_t)k]));
}

TEST_F(StdErrTest, ArraysOfTheStepAreReleasedWithTheRun) {
  GaussianModel();
  Run(3, GaussianEstimates());
  ASSERT_TRUE(se.zjacobparmap.created());
  cleanmemory();
  EXPECT_FALSE(se.typxbase.created());
  EXPECT_FALSE(se.xparam_int.created());
  EXPECT_FALSE(se.xparam_ext.created());
  EXPECT_FALSE(se.zjacobparmap.created());
}

}  // namespace
