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
struct OneSex {
  datatest::TempDir dir;
  explicit OneSex(int male) {
    dir.Write("cols.txt", ReadAll(ModelFile("cols.txt")));
    std::ifstream in(ModelFile("data.csv"));
    std::string line, rows;
    while (std::getline(in, line))
      if (line.empty() || line[0] == '#' || std::stoi(CsvLineFields(line)[3]) == male)
        rows += line + "\n";
    dir.Write("data.csv", rows);
  }
};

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
    const ExeRun run = RunModelExe(dir, c.method, data.dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string out = ReadAll(dir.Path("out.txt"));
    EXPECT_EQ(NumberAfter(out, "ReturnCode ="), c.code) << out;
    const std::string head = c.code == 9 ? "Warning: The estimation did not converge (ReturnCode = "
                                           "9) in dB0dMale: the data do not inform it: "
                                         : "Warning: The data do not inform dB0dMale: ";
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

}  // namespace
