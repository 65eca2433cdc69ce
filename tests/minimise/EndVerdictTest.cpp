// The one verdict on a fit's end: a converged code (1 to 3) becomes
// ReturnCode 9 with one warning in one wording that names the parameter; a
// further fault found at the same end is said as well, once; any other code
// stays as it is, with no warning of the verdict's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/EndVerdict.h"
#include "engine/GlobalVariables.h"
#include "tests/TempDir.h"
#include "tests/minimise/MinimiserRuns.h"

namespace {

class EndVerdict : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMinimiserState();
    std::filesystem::current_path(dir.path());
    GlobalVariables& g = global_variables;
    CreateBlankTexts(g.parametersnames, "parametersnames", 3);
    SetText(g.parametersnames(1), "tvlCl");
    SetText(g.parametersnames(3), "CEps");
  }
  void TearDown() override {
    std::filesystem::current_path(before);
    ResetMinimiserState();
  }
  std::filesystem::path before = std::filesystem::current_path();
  datatest::TempDir dir;
};

TEST_F(EndVerdict, ConvergedCodeBecomesNineWithOneWarningOtherCodesStay) {
  struct Case {
    int code;
    int expected;
  };
  const Case cases[] = {{1, 9}, {2, 9}, {3, 9}, {0, 0}, {4, 4}, {-2, -2}, {6, 6}, {7, 7},
                        {8, 8}};
  for (const Case& c : cases) {
    global_variables.iexitcode = c.code;
    global_variables.itrmcdcommon = c.code;
    global_variables.enginewarnings.clear();
    testing::internal::CaptureStderr();
    JudgeEnd({PackedParameterName(1), "-LL fell by 0.3 along it", ""});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(global_variables.iexitcode, c.expected) << c.code;
    if (c.expected != 9) {
      EXPECT_EQ(err, "") << c.code;
      EXPECT_TRUE(global_variables.enginewarnings.empty()) << c.code;
      continue;
    }
    EXPECT_EQ(global_variables.itrmcdcommon, 9);
    EXPECT_EQ(err,
              "Warning: The estimation did not converge (ReturnCode = 9) in tvlCl: -LL fell by "
              "0.3 along it; the estimates are not at an optimum. Start again from the "
              "estimates, or try another method.\n");
    ASSERT_EQ(global_variables.enginewarnings.size(), 1u);
    EXPECT_EQ(CodeBeforeVerdict(), c.code);
  }
}

// The checks of one end each say what they found, whichever came first (a
// theta the data do not inform, then the end probe's lower point in CEps):
// one warning a fault, each in its own words, the code still 9 and the code
// the first fault replaced kept; the same fault found again is not repeated.
TEST_F(EndVerdict, EveryFaultOfOneEndIsSaidOnce) {
  GlobalVariables& g = global_variables;
  g.iexitcode = g.itrmcdcommon = 3;
  g.enginewarnings.clear();
  const EndFault uninformed{PackedParameterName(1), "the data do not inform it", "Hold it.",
                            "the estimates are one of many that fit the data equally well"};
  const EndFault lower{PackedParameterName(3), "-LL falls by 1.3 at 10 % of its data scale", ""};
  testing::internal::CaptureStderr();
  JudgeEnd(uninformed);
  JudgeEnd(lower);
  JudgeEnd(lower);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.iexitcode, 9);
  EXPECT_EQ(g.itrmcdcommon, 9);
  EXPECT_EQ(CodeBeforeVerdict(), 3);
  EXPECT_EQ(err,
            "Warning: The estimation did not converge (ReturnCode = 9) in tvlCl: the data do not "
            "inform it; the estimates are one of many that fit the data equally well. Hold it.\n"
            "Warning: The estimation did not converge (ReturnCode = 9) in CEps: -LL falls by 1.3 "
            "at 10 % of its data scale; the estimates are not at an optimum. Start again from "
            "the estimates, or try another method.\n");
  EXPECT_EQ(g.enginewarnings.size(), 2u);
}

TEST_F(EndVerdict, WarningNamesTheParameterOrItsNumberAndGivesTheAdvice) {
  EXPECT_EQ(PackedParameterName(3), "CEps");
  EXPECT_EQ(PackedParameterName(2), "parameter 2");  // a blank name
  EXPECT_EQ(PackedParameterName(7), "parameter 7");  // beyond the names
  const std::string text = NotConvergedWarning({"", "it kept falling", "Start it larger."});
  EXPECT_EQ(text, "The estimation did not converge (ReturnCode = 9): it kept falling; the "
                  "estimates are not at an optimum. Start it larger.");
}

}  // namespace
