// The exact layouts of "std_errors.asc", its console copy and the engine-log
// table of a kind, on hand-set covariances.
#include <cmath>
#include <limits>
#include <string>

#include "engine/EngineGroups.h"
#include "engine/EngineStartupSteps.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/StdErrTestSupport.h"

namespace {

// A small state with two parameters is filled by hand, without a model or a fit, and the writers
// are called on it directly. Standard errors are the square roots of the covariance diagonals; the
// table instead receives whole external covariances. writestderr also settles the automatic kind,
// from infohess and infoscore, and stores it in iflagwhichstderr, so that flag has to be set
// before every call.
GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

// Two parameters, the longest name of 12 characters; the second one's base
// value is 0, so its relative standard error is infinite.
void TwoParameters() {
  AllocateStdErrState(2, 0, 2, 1);
  SetText(g.parametersnames(1), "abcdefghijkl");
  SetText(g.parametersnames(2), "b");
  StartupStdErrFormats();
  se.xparam_int.create("xparam_int", 2);
  se.xparam_ext.create("xparam_ext", 2);
  // The second internal value and its base are not set and stay 0, which is what the layouts show
  // for b in internal coordinates.
  se.xparam_int(1) = 2.0;
  se.xparam_ext(1) = 2.0;
  se.xparam_ext(2) = 0.5;
  se.xbase(1) = 2.0;
  se.xbase_ext(1) = 2.0;
  se.xbase_ext(2) = 0.5;
  // The variances give round results: 0.04 becomes 0.2, or 0.1 relative to the value 2, and the
  // external 0.25 becomes 0.5, or 1 relative to 0.5. The internal 0.01 becomes 0.1 over a base of
  // 0, printed as Infinity.
  se.hesscovparam_int(1, 1) = 0.04;
  se.hesscovparam_int(2, 2) = 0.01;
  se.hesscovparam_ext(1, 1) = 0.04;
  se.hesscovparam_ext(2, 2) = 0.25;
  se.hesscovparam_ext(1, 2) = se.hesscovparam_ext(2, 1) = -0.03;
}

TEST_F(StdErrTest, EngineLogTableLayout) {
  TwoParameters();
  int n = 2;
  writehesstoenginelog(&n);
  EXPECT_EQ(Log(),
      "\n"
      " Hessian based std error successful\n"
      " Standard errors of estimated parameters\n"
      "\n"
      "internal_coords       Param       Param_val         Std_err     rel_std_err\n"
      "\n"
      "       1       abcdefghijkl    0.200000E+01    0.200000E+00    0.100000E+00\n"
      "       2       b               0.000000E+00    0.100000E+00        Infinity\n"
      "\n"
      "\n"
      "external_coords       Param       Param_val         Std_err     rel_std_err\n"
      "\n"
      "       1       abcdefghijkl    0.200000E+01    0.200000E+00    0.100000E+00\n"
      "       2       b               0.500000E+00    0.500000E+00    0.100000E+01\n"
      "\n");
}

TEST_F(StdErrTest, StdErrorsFileLayoutAndTheTableOfTheKindUsed) {
  TwoParameters();
  g.iflagwhichstderr = 0;
  // Twelve elements are three blocks of 2 by 2, one block for each kind.
  std::vector<double> table(12, -99.0);
  int n = 2;
  testing::internal::CaptureStdout();
  writestderr(&n, table.data());
  const std::string console = testing::internal::GetCapturedStdout();
  const std::string file =
      "\n"
      " Standard errors of estimated parameters\n"
      "\n"
      " internal_coords    Param_val       Hessinv         Sandwich        Score\n"
      "\n"
      "          1        0.200000E+01    0.200000E+00    0.000000E+00    0.000000E+00\n"
      "          2        0.000000E+00    0.100000E+00    0.000000E+00    0.000000E+00\n"
      "\n"
      " external_coords    Param_val       Hessinv         Sandwich        Score\n"
      "\n"
      "          1        0.200000E+01    0.200000E+00    0.000000E+00    0.000000E+00\n"
      "          2        0.500000E+00    0.500000E+00    0.000000E+00    0.000000E+00\n";
  EXPECT_EQ(ReadFileText("std_errors.asc"), file);
  std::string expectedConsole = file;
  // The console heading has one more space than the file after internal_coords: 20 characters are
  // replaced by 21. The external heading is the same in both.
  expectedConsole.replace(expectedConsole.find(" internal_coords    "), 20, " internal_coords     ");
  EXPECT_EQ(console, expectedConsole);
  const double want[4] = {0.04, -0.03, -0.03, 0.25};
  // Block b starts at 4 * b. With kind 0 all three blocks repeat the external Hessian covariance,
  // off-diagonal elements included.
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(table[(std::size_t)(4 * b + k)], want[k]);
}

TEST_F(StdErrTest, AutomaticChoiceFollowsTheTwoFactorisations) {
  struct Case {
    int infohess, infoscore, settled;
  };
  // Both codes 0 give the sandwich, one failure gives the other kind, and two failures give the
  // sandwich again. Any nonzero code counts as a failure, negative ones too.
  for (const Case c : {Case{0, 0, 1}, Case{0, 3, 0}, Case{2, 0, 2}, Case{-5, 1, 1}}) {
    TwoParameters();
    // Different first elements (0.04, 1 and 2) reveal which covariance was copied.
    se.sandcovparam_ext(1, 1) = 1;
    se.scorecovparam_ext(1, 1) = 2;
    g.infohess = c.infohess;
    se.infoscore = c.infoscore;
    g.iflagwhichstderr = 3;
    std::vector<double> table(12, -99.0);
    int n = 2;
    testing::internal::CaptureStdout();
    writestderr(&n, table.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g.iflagwhichstderr, c.settled);
    const double first[3] = {0.04, 1, 2};
    EXPECT_EQ(table[0], first[c.settled]);
    // Element 8 opens the third block, so the first and last blocks are both checked. In the case
    // of two failures the writer still copies the sandwich matrix; it does not put -99 there
    // itself.
    EXPECT_EQ(table[8], first[c.settled]);
    ResetEngineState();
  }
}

}  // namespace
