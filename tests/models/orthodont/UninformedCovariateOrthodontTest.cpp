// Orthodont on one sex alone: MALE is 0 in every row of the girls' data and
// 1 in every row of the boys', so dB0dMale's column of the C matrix is 0
// throughout, or a copy of tvb0's. The sampling engines' regression fits
// the intercept and the slope (R's lme on the same rows, reference.txt),
// holds dB0dMale where it started and names it; before, the regression
// solved nothing once the normal matrix was singular, and ZUDOD ended
// "converged" with every typical value at its start (-LL 71.15 against
// 67.25 on the girls).
#include <cmath>
#include <fstream>
#include <string>

#include "tests/models/ModelTestSupport.h"

using namespace refmodel;

namespace {

// A folder with the model's cols.txt and the rows of data.csv of one sex.
struct OneSex : EditedDataFolder {
  explicit OneSex(int male)
      : EditedDataFolder([male](std::vector<std::string>& f) { return std::stoi(f[3]) == male; }) {}
};

// The start of the warning that names dB0dMale: the verdict's at an end
// that claimed convergence (ReturnCode 9), else a warning of its own.
std::string NamingHead(double code) {
  return code == 9 ? "Warning: The estimation did not converge (ReturnCode = 9) in dB0dMale: the "
                     "data do not inform it: "
                   : "Warning: The data do not inform dB0dMale: ";
}

TEST(UninformedCovariateOrthodont, SamplingEnginesFitTheRestAndNameIt) {
  Reference ref;
  const struct {
    const char* what;
    const char* sex;
    int male;
    const char* method;
    double code;
    const char* lack;
  } cases[] = {
      {"ZUDOD, girls", "girls", 0, "/m 1 /n 200", 9, "its column of the C matrix is 0 for every subject"},
      {"ZUDOD, boys", "boys", 1, "/m 1 /n 200", 9, "its column of the C matrix is a multiple of that of tvb0"},
      {"SAEM, girls", "girls", 0, "/m 7 /n 200", 9, "its column of the C matrix is 0 for every subject"},
      // Its iterations had not settled: the end keeps its code, and the
      // theta is named in a warning of its own.
      {"SAEM, boys", "boys", 1, "/m 7 /n 200", 8, "its column of the C matrix is a multiple of that of tvb0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const OneSex data(c.male);
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, c.method, data.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = ReadAll(dir.Path("out.txt"));
    EXPECT_EQ(NumberAfter(out, "ReturnCode ="), c.code) << out;
    const std::string head = NamingHead(c.code);
    EXPECT_NE(run.err.find(head + c.lack), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("did not converge (ReturnCode = 9) in dB0dMale: -LL changes"),
              std::string::npos)
        << run.err;
    // dB0dMale stays at its start (ZUDOD; SAEM's start-up fits it with the
    // random effects at their modes, where it moves a little), the
    // intercept (tvb0 + dB0dMale MALE) and the slope reach R's.
    const std::vector<double>& want = ref[std::string(c.sex) + "_theta"];
    const double tvb0 = NumberAfter(out, "theta[0] = "), dmale = NumberAfter(out, "theta[1] = ");
    if (c.method[3] == '1') EXPECT_EQ(dmale, 2.0);
    EXPECT_NEAR(tvb0 + c.male * dmale, want[0], 0.05);
    EXPECT_NEAR(NumberAfter(out, "theta[2] = "), want[1], 0.02);
    EXPECT_NEAR(NumberAfter(out, "LogLikelihood ="), ref.One(std::string(c.sex) + "_loglik"), 0.1);
  }
}

// Methods 2 to 6 fit every theta by their own objective: on the girls
// dB0dMale's objective is flat and stays at its start, on the boys the fit
// ends at an arbitrary split of the intercept (R's 24.969) between tvb0 and
// dB0dMale, converged by every local test. Either way the end names it,
// with the sum the data inform and its value, ReturnCode 9 where the code
// claimed convergence (before: ReturnCode 1 to 3 and no word on the boys,
// "ran off to where the objective no longer depends on it" on the girls);
// method 2's iteration limit keeps its code and gets the words as a
// warning of its own. The end probe, which leaves such a theta out, no
// longer calls it a plateau.
TEST(UninformedCovariateOrthodont, MethodsFittingEveryThetaNameItWithWhatTheDataInform) {
  Reference ref;
  const struct {
    int male;
    const char* method;
    double code;
  } cases[] = {
      {0, "/m 2", 9}, {0, "/m 3", 9}, {0, "/m 4", 9}, {0, "/m 5", 9}, {0, "/m 6", 9},
      {1, "/m 2", 4}, {1, "/m 3", 9}, {1, "/m 4", 9}, {1, "/m 5", 9}, {1, "/m 6", 9},
  };
  const OneSex girls(0), boys(1);
  for (const auto& c : cases) {
    const std::string sex = c.male ? "boys" : "girls";
    SCOPED_TRACE(sex + " " + c.method);
    datatest::TempDir dir;
    const ExeRun run =
        RunModelExe(dir, std::string(c.method) + " /n 200", (c.male ? boys : girls).path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = ReadAll(dir.Path("out.txt"));
    EXPECT_EQ(NumberAfter(out, "ReturnCode ="), c.code) << out;
    const std::string head = NamingHead(c.code);
    const std::string lack =
        c.male ? "its column of the C matrix is a multiple of that of tvb0 for every subject "
                 "with observations (a covariate with one value throughout, or covariates "
                 "alike), so the data inform only tvb0 + dB0dMale, which the fit put at "
               : "its column of the C matrix is 0 for every subject with observations (the "
                 "covariate it multiplies is 0 throughout), so -LL does not depend on it; the "
                 "fit left it at 2; the estimates are one of many that fit the data equally "
                 "well. Hold it at a value";
    const std::size_t at = run.err.find(head + lack);
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("dB0dMale: -LL changes"), std::string::npos) << run.err;
    const std::vector<double>& want = ref[sex + "_theta"];
    const double tvb0 = NumberAfter(out, "theta[0] = "), dmale = NumberAfter(out, "theta[1] = ");
    if (c.male) {
      // The sum the warning gives is the fit's own, and R's intercept.
      const double sum = NumberAfter(run.err.substr(at), "which the fit put at");
      EXPECT_NEAR(sum, tvb0 + dmale, 1e-4);
      EXPECT_NEAR(sum, want[0], 0.02);
    } else {
      EXPECT_EQ(dmale, 2.0);
      EXPECT_NEAR(tvb0, want[0], 0.02);
    }
    if (std::string(c.method) != "/m 6")
      EXPECT_NEAR(NumberAfter(out, "LogLikelihood ="), ref.One(sex + "_loglik"), 0.01);
  }
}

// What a theta the data cannot tell apart is named by, and what it is not:
// dB0dMale held by /fixef (low = init = high) is left out, and the boys'
// intercept is then fitted alone; MALE 0 in one row of one boy, where it
// changes within that subject, informs dB0dMale, though the C matrix (of
// each subject's first values) is the same as the boys': nothing is named.
TEST(UninformedCovariateOrthodont, HeldOrInformedAfterAllIsNotNamed) {
  const OneSex boys(1);
  {
    datatest::TempDir dir;
    dir.Write("inits.csv", "## Param, low, init, high\ndB0dMale, 2, 2, 2\n");
    const ExeRun run = RunModelExe(dir, "/fixef inits.csv /m 3 /n 200", boys.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = ReadAll(dir.Path("out.txt"));
    EXPECT_EQ(run.err.find("do not inform"), std::string::npos) << run.err;
    EXPECT_GE(NumberAfter(out, "ReturnCode ="), 1.0);
    EXPECT_LE(NumberAfter(out, "ReturnCode ="), 3.0);
  }
  {
    datatest::TempDir data;
    data.Write("cols.txt", ReadAll(ModelFile("cols.txt")));
    std::string rows = ReadAll(boys.dir.Path("data.csv"));
    // The last row of the last boy, "M16, 14, ..., 1", given MALE 0.
    const std::size_t last = rows.rfind(", 1\n");
    ASSERT_NE(last, std::string::npos);
    rows.replace(last, 4, ", 0\n");
    data.Write("data.csv", rows);
    datatest::TempDir dir;
    const ExeRun run = RunModelExe(dir, "/m 3 /n 200", data.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("do not inform"), std::string::npos) << run.err;
  }
}

}  // namespace
