// A user's two-compartment model whose thetas put tvlQ, which no random
// effect carries, before tvlV2, the typical value of the random effect
// nlV2: the third of the four columns of its C matrix is its extra column.
// The sampling engines, which regress the random effects on the first three
// and leave the last alone, misread it in silence: ZUDOD (/m 1 /n 50) never
// moved tvlCl, tvlV1 and tvlV2 from their starts and ended 209 LL below the
// optimum; SAEM kept tvlV2. They refuse it, naming the theta and the rule;
// the same model with tvlV2 before tvlQ (../iv2cmt) fits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/TestText.h"

namespace {

const std::string kModelDir = TARVEX_MODEL_DIR;

childprocess::Outcome RunModel(const datatest::TempDir& dir, const std::string& exe,
                          const std::string& arguments) {
  return childprocess::RunShell(dir.path(), "'" + exe + "' " + arguments + " '" + kModelDir +
                                                "/cols.txt' '" + kModelDir +
                                                "/data.csv' out.txt");
}

TEST(SamplingLayoutIv2cmtq, TheSamplingMethodsRefuseAnExtraColumnBeforeATypicalValue) {
  const struct {
    const char* method;
    const char* engine;
  } cases[] = {{"1", "ZUDOD"}, {"7", "SAEM"}, {"8", "SAEM"}, {"9", "SAEM"}};
  for (const auto& c : cases) {
    datatest::TempDir dir;
    dir.Write("out.txt", "the report of an earlier run\n");
    const childprocess::Outcome o = RunModel(dir, TARVEX_MODEL_EXE, std::string("/n 5 /m ") + c.method);
    EXPECT_EQ(o.status, 1) << c.method << "\n" << o.err;
    EXPECT_EQ(o.err.rfind(std::string("Error: Model Exception: Model not suitable for ") +
                              c.engine +
                              " analysis: theta 2 (tvlQ), column 3 of 4 in the model's C matrix, "
                              "is an extra column",
                          0),
              0u)
        << c.method << "\n" << o.err;
    EXPECT_NE(o.err.find("but is not the last column, the model's one extra column"),
              std::string::npos);
    EXPECT_EQ(testtext::ReadAll(dir.Path("out.txt")), "the report of an earlier run\n");
  }
  // The other methods do not read the C matrix.
  datatest::TempDir dir;
  const childprocess::Outcome o = RunModel(dir, TARVEX_MODEL_EXE, "/m 5 /n 0");
  EXPECT_EQ(o.status, 0) << o.err;
}

// From starts 0.4 away, ZUDOD takes the thetas of the random effects'
// typical values to those of the simulation (Cl 5, V1 20, V2 50; sim.py),
// within what 40 subjects tell of them.
TEST(SamplingLayoutIv2cmtq, TheModelWithItsExtraColumnLastFits) {
  datatest::TempDir dir;
  const childprocess::Outcome o = RunModel(dir, IV2CMT_EXE, "/m 1 /n 15");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string report = testtext::ReadAll(dir.Path("out.txt"));
  const struct {
    const char* theta;
    double truth;
  } truths[] = {{"theta[0] = ", std::log(5.0)}, {"theta[1] = ", std::log(20.0)},
                {"theta[2] = ", std::log(50.0)}};
  for (const auto& t : truths)
    EXPECT_NEAR(testtext::NumberAfter(report, t.theta), t.truth, 0.1) << t.theta << report;
  EXPECT_NE(report.find("# tvlV2"), std::string::npos);
}

}  // namespace
