// The regression M step of the mu-referenced fixed effects on orthodont,
// whose C matrices carry each child's covariate (rows nb0, nb1; columns
// tvb0, dB0dMale, tvb1): with omega the identity it is R's lm of the stacked
// mean vectors on the stacked C rows, with nlme's omega R's generalised
// least squares (reference.R); a subject without observations takes no part;
// a column the data do not inform is held and the others fitted; a singular
// factor of omega keeps the coefficients the caller passed and says so in
// the engine log. Then the predicted means of a boy and
// a girl, and the omega variances of the full 2 x 2 block.
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/sampling/MStepRoutines.h"
#include "engines/sampling/UninformedColumns.h"
#include "tests/models/orthodont/OrthodontMStep.h"

using namespace orthodont;

namespace {

class Regression : public MStep {
 protected:
  void SetUp() override {
    MStep::SetUp();
    char buf[4096];
    oldDir = getcwd(buf, sizeof buf) ? buf : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    GlobalVariables& g = global_variables;
    means.assign(static_cast<std::size_t>(g.leneta) * g.nsub, 0.0);
    for (int s = 1; s <= g.nsub; ++s) {
      const std::vector<double>& m = ref["m_" + std::to_string(children[s - 1].id)];
      means[(s - 1) * 2] = m[0];
      means[(s - 1) * 2 + 1] = m[1];
    }
  }
  void TearDown() override {
    EXPECT_EQ(chdir(oldDir.c_str()), 0);
    MStep::TearDown();
  }
  void SetOmega(double a, double b, double c) {
    GlobalVariables& g = global_variables;
    g.omega(1, 1) = a;
    g.omega(2, 1) = g.omega(1, 2) = b;
    g.omega(2, 2) = c;
    updatedecomp();
  }
  // lrtheta with the map and the table atb (4 entries); its console output.
  std::string Regress(std::vector<int> map, std::vector<double>* atb) {
    GlobalVariables& g = global_variables;
    int nparam = g.ntheta + g.leneta, maxiter = 50, nbase = 2, nextra = 0, ncol = 3;
    int islog[3] = {0, 0, 0};
    testing::internal::CaptureStdout();
    lrtheta(&nparam, atb->data(), means.data(), &maxiter, islog, &nbase, &nextra, &ncol,
            map.data());
    return testing::internal::GetCapturedStdout();
  }
  std::vector<double> means;
  datatest::TempDir dir;
  std::string oldDir;
};

TEST_F(Regression, IdentityOmegaGivesTheLeastSquaresOfR) {
  SetOmega(1, 0, 1);
  std::vector<double> atb(4, 0.0);
  const std::string out = Regress({1, 2}, &atb);
  const std::vector<double>& want = ref["lrtheta_ols"];
  for (int b = 0; b < 3; ++b) EXPECT_NEAR(atb[b], want[b], 1e-12 * std::fabs(want[b])) << b;
  EXPECT_EQ(atb[3], 0.0);  // beyond the regression columns: as passed
  // One record of all ntheta coefficients; the shared state refreshed.
  EXPECT_EQ(out.find(" atb from linear regression="), 0u) << out;
  std::istringstream values(out.substr(out.find('=') + 1));
  int count = 0;
  for (double x; values >> x;) ++count;
  EXPECT_EQ(count, 4) << out;
  GlobalVariables& g = global_variables;
  EXPECT_EQ(g.nobs, 4);
  EXPECT_EQ(g.omegalcholinv(1, 1), 1.0);
  EXPECT_EQ(g.omegalcholinv(1, 2), 0.0);
}

TEST_F(Regression, NlmeOmegaGivesTheWeightedLeastSquaresOfR) {
  const std::vector<double>& om = ref["omega"];
  SetOmega(om[0], om[1], om[3]);
  std::vector<double> atb(4, 0.0);
  Regress({1, 2}, &atb);
  const std::vector<double>& want = ref["lrtheta_gls"];
  for (int b = 0; b < 3; ++b) EXPECT_NEAR(atb[b], want[b], 1e-12 * std::fabs(want[b])) << b;
  // The weighted fit differs from the unweighted one here.
  EXPECT_GT(std::fabs(atb[0] - ref["lrtheta_ols"][0]), 1e-3);
  // omegalcholinv is the inverse of omega's lower factor (the upper
  // triangle of omegalchol holds omega's values and is not read).
  GlobalVariables& g = global_variables;
  EXPECT_EQ(g.omegalcholinv(1, 2), 0.0);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= i; ++j) {
      double s = 0;
      for (int k = j; k <= i; ++k) s += g.omegalcholinv(i, k) * g.omegalchol(k, j);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14) << i << j;
    }
}

// Subject 5 without observations: whatever its column holds, a NaN too, the
// coefficients are the same to the last bit.
TEST_F(Regression, ASubjectWithoutObservationsTakesNoPart) {
  const std::vector<double>& om = ref["omega"];
  SetOmega(om[0], om[1], om[3]);
  GlobalVariables& g = global_variables;
  const int kept = g.newsub(6);
  g.newsub(6) = g.newsub(5);
  std::vector<double> first(4, 0.0), second(4, 0.0);
  means[8] = NAN;
  Regress({1, 2}, &first);
  means[8] = 1e6;
  means[9] = -3;
  Regress({1, 2}, &second);
  g.newsub(6) = kept;
  for (int b = 0; b < 3; ++b) {
    EXPECT_TRUE(std::isfinite(first[b])) << b;
    EXPECT_EQ(first[b], second[b]) << b;
  }
  EXPECT_GT(std::fabs(first[1] - ref["lrtheta_gls"][1]), 1e-6);
}

// Only nb0 mapped: the column of tvb1 is zero for every subject and the
// normal matrix is singular. A factor of omega with a zero on its diagonal
// cannot be inverted. Either way the caller's coefficients stay as they were.
// Only nb0 mapped: tvb1's column of the design is 0 for every subject. The
// regression fits the columns the data inform, by the least squares of
// nb0's means on (1, MALE) (with omega the identity: the girls' mean, and
// the boys' less it), holds tvb1's step at 0, and notes it in the engine
// log; before, the normal equations as a whole did not factor and nothing
// moved.
TEST_F(Regression, AColumnZeroForEverySubjectIsHeldAndTheOthersFitted) {
  std::remove("tarvex7engine.log");
  SetOmega(1, 0, 1);
  double sum[2] = {0, 0};
  int count[2] = {0, 0};
  for (std::size_t s = 0; s < children.size(); ++s) {
    const int male = children[s].male != 0 ? 1 : 0;
    sum[male] += means[s * 2];
    ++count[male];
  }
  const double girls = sum[0] / count[0], boys = sum[1] / count[1];
  std::vector<double> atb = {0.25, 0.5, 0.75, 9};
  forgetregressionuninformed();
  Regress({1, 0}, &atb);
  EXPECT_NEAR(atb[0], girls, 1e-12 * std::fabs(girls));
  EXPECT_NEAR(atb[1], boys - girls, 1e-11 * std::fabs(boys));
  EXPECT_EQ(atb[2], 0.0);
  EXPECT_EQ(atb[3], 9.0);  // beyond the regression columns: as passed
  const std::string log = refmodel::ReadAll(dir.path() + "/tarvex7engine.log");
  // (This set-up gives the parameters no names.)
  EXPECT_NE(log.find(" is not informed by the data: its column of the C matrix is 0 for every "
                     "subject with observations"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("held it at 0.660185"), std::string::npos) << log;
}

// A singular factor of omega leaves no weighting: the coefficients the
// caller passed are kept, and the engine log says why.
TEST_F(Regression, ASingularFactorOfOmegaKeepsTheCoefficients) {
  std::remove("tarvex7engine.log");
  SetOmega(1, 0, 1);
  global_variables.omegalchol(2, 2) = 0;
  std::vector<double> atb = {0.25, 0.5, 0.75, 9};
  const std::string out = Regress({1, 2}, &atb);
  EXPECT_EQ(atb, (std::vector<double>{0.25, 0.5, 0.75, 9}));
  EXPECT_NE(out.find("atb from linear regression="), std::string::npos);
  const std::string log = refmodel::ReadAll(dir.path() + "/tarvex7engine.log");
  EXPECT_NE(log.find("factor of omega is singular"), std::string::npos) << log;
  EXPECT_NE(log.find("coefficients are kept"), std::string::npos) << log;
}

TEST_F(Regression, PredictedMeansOfABoyAndAGirl) {
  GlobalVariables& g = global_variables;
  int nbase = 2, nextra = 0, ncol = 3;
  for (const char* id : {"101", "211"}) {
    SCOPED_TRACE(id);
    int s = refmodel::EngineSubject(std::stod(id));
    const double male = ref.One(std::string("male_") + id);
    struct Case {
      std::vector<int> map;
      std::vector<double> atb, want;
    };
    const Case cases[] = {
        {{1, 2}, {0.5, -0.25, 0.125}, {0.5 - 0.25 * male, 0.125}},
        // nb1 is the only mu-referenced random effect, on C row 1: its
        // prediction lands in xmusub(1), and xmusub(2) is 0.
        {{0, 1}, {0.5, -0.25, 0.125}, {0.5 - 0.25 * male, 0}},
        {{0, 0}, {0.5, -0.25, 0.125}, {0, 0}},
        {{1, 2}, {0, 0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
      std::vector<int> map = c.map;
      std::vector<double> atb = c.atb;
      g.xmusub(1) = g.xmusub(2) = 7;
      predetamu(&s, atb.data(), &nbase, &nextra, &ncol, map.data());
      EXPECT_EQ(g.xmusub(1), c.want[0]);
      EXPECT_EQ(g.xmusub(2), c.want[1]);
    }
  }
}

// The packed omega of the model is the lower triangle (0,0), (1,0), (1,1)
// after the four thetas.
TEST_F(Regression, OmegaVariancesOfTheFullBlock) {
  GlobalVariables& g = global_variables;
  SetOmega(3, 0.4, 0.05);
  g.omegamask(1, 1) = 1;
  g.omegamask(2, 1) = -0.5;
  g.omegamask(2, 2) = 1;
  g.sigmalchol = 1.3;
  double ratio[2] = {1.2, 0.8}, unused = 0;
  stderromega(&unused, ratio);
  const double n = g.nsub;
  const std::vector<double> want = {2 * 9 * 1.44 / n, (3 * 0.05 + 0.16) / n * 0.5 * 1.2 * 0.8,
                                    2 * 0.0025 * 0.64 / n};
  StandardErrorVariables& se = standarderrorvariables;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(se.xbase(5 + k), want[k], 1e-15 * want[k]) << k;
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(se.xbase(i), g.theta(i));
  EXPECT_EQ(se.xbase(4), 1.3);
}

}  // namespace
