// Failure reports of the Runge-Kutta solvers in "fort.27": layout, the
// explanation by the level in use, the shared limit of five per process, and
// the console notice of a fatal failure.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ode/Dopri.h"
#include "ode/Dverk.h"
#include "ode/FortranFormat.h"
#include "ode/SolverShared.h"
#include "tests/ode/OdeTestSupport.h"

namespace {

void Decay(long*, double*, double* y, double* r) { r[0] = -y[0]; }
// The tests start at y = 1, where this slope is exactly zero and the solution stays put. The runs
// therefore end through the tiny limit on steps, not through growing errors.
void Stiff(long*, double*, double* y, double* r) { r[0] = -1.0e6 * (y[0] - 1.0); }
// Pulls y towards cos(t) at rate 1e4, which holds an explicit solver to steps of about 3.3e-4
// although the solution itself changes slowly.
void StiffTracking(long*, double* t, double* y, double* r) {
  r[0] = -1.0e4 * (y[0] - std::cos(*t));
}

// One test compares the whole file with this text, so blanks at line ends count too.
const char* kVernerHeader =
    " To prevent the file size from becoming too large, \n"
    " this file contains only the first 5 errors that occurred in the ODE solver.\n"
    " The number of the errors reported could exceed that limit for MPI run.\n"
    " For information on the meaning of an error message, please refer to \n"
    " T.E. Hull, W.H. Enright and K.R. Jackson, User's Guide for DVERK - a Subroutine "
    "for Solving Non-Stiff ODEs, Technical Report No. 100, Department of Computer "
    "Science, University of Toronto, 1976.\n"
    "   \n";

// Both x and y belong to the caller, so a test can check the state a failed call leaves behind.
// The copy in cOut is taken after the call and holds the final counters, with steps in element 21
// and evaluations in element 23.
int VernerCall(OdeRhs f, double tol, double maxEvals, double* x, double xend, double* y,
               std::vector<double>* cOut = nullptr) {
  int n = 1, nw = 1, ind = 2;
  std::vector<double> c(24, 0.0), w(9, 0.0);
  c[6] = maxEvals;
  dverk(&n, f, x, y, &xend, &tol, &ind, c.data(), &nw, w.data());
  if (cOut) *cOut = c;
  return ind;
}

// The work length 29 is 8 * n + 21 for the single equation; nmax is the limit on steps.
int DopriCall(OdeRhs f, int nmax, double* x, double xend, double* y) {
  int n = 1, itol = 0, idid = 0, lwork = 29, liwork = 21;
  double rtol = 1e-6, atol = 1e-6;
  std::vector<double> work(lwork, 0.0);
  std::vector<int> iwork(liwork, 0);
  iwork[0] = nmax;
  dopri(&n, f, x, y, &xend, &rtol, &atol, &itol, work.data(), &lwork, iwork.data(),
        &liwork, &idid);
  return idid;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

class SolverReportTest : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // The level is process-wide and the base fixture does not reset it, so the old value is kept
    // for TearDown. Level 3 selects the DVERK explanations; tests that want the DOPRI ones switch
    // to 7.
    m_level = iODELevelUsed;
    iODELevelUsed = 3;
  }
  void TearDown() override {
    iODELevelUsed = m_level;
    InTempDir::TearDown();
  }
  int m_level = 0;
};

TEST_F(SolverReportTest, VernerAbortReportsWithHeaderAndUnchangedValues) {
  double x = 0.0, y = 1.0;
  odeerrorindex = 0;
  // A tolerance of exactly 0 is refused like a negative one. The refusal comes back as the
  // positive code 2 and leaves odeerrorindex alone, unlike the negative codes of a failed
  // integration.
  EXPECT_EQ(VernerCall(Decay, 0.0, 50000, &x, 1.0, &y), 2);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 1.0);
  EXPECT_EQ(odeerrorindex, 0);
  const std::string expected =
      std::string(kVernerHeader) +
      " Case #            1 Thread #           0\n"
      " Computation stopped in DVERK with the following values:\n"
      " Error code =           2\n"
      "Current error code is not listed in DVERK guideline.\n"
      " DVERK original error message: \n"
      " Number of equations greater than workspace size or tolerance less than zero.\n"
      "   Tolerance =  0.00000E+000\n"
      "   Time: X =    0.00000; Xend =    1.00000\n"
      "   Hmin =  0.00000E+000; Hmag =  0.00000E+000; Hmax =  0.00000E+000\n"
      "   Number of successful steps = 0\n"
      "   Number of successive failures = 0\n"
      "   Number of function evals = 0\n"
      "   \n";
  // The file is read without closing the unit first, so the whole report must be on disk when
  // dverk returns.
  EXPECT_EQ(ReadFile("fort.27"), expected);
}

TEST_F(SolverReportTest, VernerEvaluationLimitCountsEvaluationsNotSteps) {
  double x = 0.0, y = 1.0;
  std::vector<double> c;
  // A value other than the fixture's 0, so the thread number in the report is seen to come from
  // myid.
  myid = 3;
  // 8 evaluations for the first step and 8 for the second; the third step
  // finds 16 >= 16 before its first evaluation.
  EXPECT_EQ(VernerCall(Decay, 1e-6, 16, &x, 1000.0, &y, &c), -1);
  EXPECT_EQ(odeerrorindex, -1);
  EXPECT_EQ(c[23], 16.0);
  EXPECT_EQ(c[21], 2.0);
  EXPECT_GT(x, 0.0);
  // The state left by the failure is that of the last accepted step, so it still lies on the exact
  // solution.
  EXPECT_NEAR(y, std::exp(-x), 1e-6);
  const std::string text = ReadFile("fort.27");
  EXPECT_NE(text.find(" Case #            1 Thread #           3\n"
                      " Computation stopped in DVERK with the following values:\n"
                      " Error code =          -1\n"
                      "The allowed maximum number of fcn evaluations\n"
                      "has been exceeded (ODE max step is predefined as 50000).\n"
                      " DVERK original error message: \n"
                      " Number of function evaluations is too great\n"
                      "   Tolerance =  1.00000E-006\n"),
            std::string::npos)
      << text;
  char time[64];
  // The stopping point is not known beforehand, so the expected line is built from the returned x
  // in the report's ten-character format.
  std::snprintf(time, sizeof time, "   Time: X = %10.5f; Xend = 1000.00000\n", x);
  EXPECT_NE(text.find(time), std::string::npos) << text;
  EXPECT_NE(text.find("   Number of successful steps = 2\n"
                      "   Number of successive failures = 0\n"
                      "   Number of function evals = 16\n   \n"),
            std::string::npos)
      << text;
}

TEST_F(SolverReportTest, DopriStepLimitReportAndTimesOutOfFieldWidth) {
  iODELevelUsed = 7;
  // With five decimals both -5000.00000 and 20000.00000 need eleven characters. The field has ten,
  // so Fortran rules fill it with asterisks.
  double x = -5000.0, y = 1.0;
  EXPECT_EQ(DopriCall(Stiff, 3, &x, 20000.0, &y), -2);
  EXPECT_EQ(odeerrorindex, -2);
  const std::string text = ReadFile("fort.27");
  EXPECT_NE(text.find(" For information on the meaning of an error message, please refer to "
                      "the book\n"),
            std::string::npos);
  EXPECT_NE(text.find(" Computation stopped in DOPRI with the following values:\n"
                      " Error code =          -2\n"
                      "Larger maximal number of allowed steps is needed\n"
                      "(ODE max step is 50000; /nmxstep raises it).\n"
                      " DOPRI original error message: \n"
                      "  MORE THAN NMAX =     3 STEPS ARE NEEDED\n"
                      "   Time: X = **********; Xend = **********\n"),
            std::string::npos)
      << text;
}

TEST_F(SolverReportTest, OnlyTheFirstFiveFailuresOfAProcessAreReported) {
  // Three Runge-Kutta-Verner and three Dormand-Prince failures share one
  // count: five cases, one header, and the sixth only sets its codes.
  for (int i = 0; i < 3; ++i) {
    double x = 0.0, y = 1.0;
    // A limit of 8 pays for exactly one step, and the next finds 8 >= 8, far short of 1000.
    EXPECT_EQ(VernerCall(Decay, 1e-6, 8, &x, 1000.0, &y), -1);
  }
  for (int i = 0; i < 2; ++i) {
    double x = 0.0, y = 1.0;
    EXPECT_EQ(DopriCall(Stiff, 2, &x, 10.0, &y), -2);
  }
  EXPECT_EQ(numprintederrors, 5);
  EXPECT_FALSE(odemsg::IsOpen());
  const std::string afterFive = ReadFile("fort.27");
  // Cleared so that the -2 below can only come from the sixth failure, which must set its code
  // although nothing more is written.
  odeerrorindex = 0;
  double x = 0.0, y = 1.0;
  EXPECT_EQ(DopriCall(Stiff, 2, &x, 10.0, &y), -2);
  EXPECT_EQ(odeerrorindex, -2);
  EXPECT_EQ(numprintederrors, 5);
  EXPECT_EQ(ReadFile("fort.27"), afterFive);
  EXPECT_EQ(Count(afterFive, "To prevent the file size"), 1u);
  EXPECT_EQ(Count(afterFive, " Case # "), 5u);
  EXPECT_NE(afterFive.find(" Case #            5 Thread #"), std::string::npos);
  // The explanation follows the level in use (3), not the failing solver.
  EXPECT_NE(afterFive.find(" Error code =          -2\nThe value of hmin  is  greater"),
            std::string::npos);
}

TEST_F(SolverReportTest, ConsoleNoticeNamesTheErrorFilesWithSlashes) {
  // No solver runs in this test, yet fort.27 is named in both notices. The second file is named
  // only once it exists, which the repeated call shows.
  const std::string dir = SolverWorkingDirectory();
  testing::internal::CaptureStderr();
  executionfailswrite();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " Execution failed due to integration error.\n"
            " The ODE error outputs are located at\n " +
                dir + "/fort.27\n");
  { std::ofstream("integration_errors.txt") << "x"; }
  testing::internal::CaptureStderr();
  executionfailswrite();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " Execution failed due to integration error.\n"
            " The ODE error outputs are located at\n " +
                dir + "/fort.27\n and\n " + dir + "/integration_errors.txt\n");
}

TEST_F(SolverReportTest, ReportsAppendToAnExistingMessageFile) {
  // Another process's records already in the file are kept.
  { std::ofstream("fort.27") << " earlier record\n"; }
  double x = 0.0, y = 1.0;
  // The negative tolerance is just a quick way to force one report.
  EXPECT_EQ(VernerCall(Decay, -1.0, 0, &x, 1.0, &y), 2);
  const std::string text = ReadFile("fort.27");
  // Searching backwards from position 0 can match only at the start, so this checks that the file
  // begins with the old record and the header follows directly.
  EXPECT_EQ(text.rfind(" earlier record\n To prevent the file size", 0), 0u) << text;
}

TEST_F(SolverReportTest, CodeExplanationOnTheStandardOutput) {
  // The engine's ODE error summary asks for unit 6.
  int code = -2, unit = 6;
  iODELevelUsed = 7;
  testing::internal::CaptureStdout();
  odecodeexplanation(&code, &unit);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Error code =          -2\n"
            "Larger maximal number of allowed steps is needed\n"
            "(ODE max step is 50000; /nmxstep raises it).\n");
  // A level without texts gives the code line and an empty line.
  iODELevelUsed = 6;
  testing::internal::CaptureStdout();
  odecodeexplanation(&code, &unit);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Error code =          -2\n\n");
  // Unit 6 is the standard output, so explaining a code there must not create the message file.
  EXPECT_FALSE(Exists("fort.27"));
}

TEST_F(SolverReportTest, DopriStopsAProblemThatStaysStiff) {
  // With the stiffness test at the 200th accepted step (IWORK(4) = 200),
  // a stiff problem that follows its slow manifold at the stability limit is
  // stopped after 15 stiff steps in a row.
  iODELevelUsed = 7;
  // DopriCall offers no way to set the stiffness interval, so dopri is called directly. Element 0
  // of iwork stays 0, which keeps the default step limit.
  int n = 1, itol = 0, idid = 0, lwork = 29, liwork = 21;
  double rtol = 1e-6, atol = 1e-6, x = 0.0, xend = 100.0, y = 0.0;
  std::vector<double> work(lwork, 0.0);
  std::vector<int> iwork(liwork, 0);
  iwork[3] = 200;
  dopri(&n, StiffTracking, &x, &y, &xend, &rtol, &atol, &itol, work.data(), &lwork, iwork.data(),
        &liwork, &idid);
  EXPECT_EQ(idid, -4);
  EXPECT_EQ(odeerrorindex, -4);
  EXPECT_GT(x, 0.0);
  // At steps of about 3.3e-4, some 215 of them cover only about 0.07 of the 100, so the stop comes
  // very early.
  EXPECT_LT(x, xend);
  const std::string text = ReadFile("fort.27");
  // The position in the message is formatted from the x that dopri returned, so report and result
  // must agree to the last printed digit.
  EXPECT_NE(text.find("Problem is probably stiff (interrupted)\n\n"
                      " DOPRI original error message: \n"
                      "   THE PROBLEM SEEMS TO BECOME STIFF AT X =  " +
                      fortfmt::ListDouble(x) + "\n"),
            std::string::npos)
      << text;
}

namespace {
// The slope at exactly 0.5 is still valid; a step reaching past it picks up a NaN, and halving the
// step only helps until x is close to 0.5.
void NaNAfterHalf(long*, double* t, double* y, double* r) {
  r[0] = *t > 0.5 ? std::nan("") : -y[0];
}
}  // namespace

TEST_F(SolverReportTest, VernerStepSizeFailuresAndTheirMessages) {
  // In the first case the minimum step grows with roundoff over tolerance: 2.2e-16 / 1e-20 is
  // about 2e4, far beyond an interval of length 2. No step is possible, so the run fails at once.
  struct Case {
    OdeRhs f;
    double tol, maxEvals;
    int code;
    const char* message;
  } cases[] = {
      // A tolerance so small that the minimum step exceeds the maximum.
      {Decay, 1e-20, 0, -2, " Hmin greater than Hmax\n"},
      // Steps keep failing down to the minimum step.
      {NaNAfterHalf, 1e-6, 0, -3, " Hmag less or equal Hmin\n"},
  };
  for (const Case& c : cases) {
    // SetUp runs once per test, not per case, so its reset is repeated here. The unit is closed
    // before its file is removed, and the removal matters because reports append: an old message
    // could otherwise satisfy the search.
    numprintederrors = 0;
    odemsg::Close();
    std::remove("fort.27");
    odeerrorindex = 0;
    double x = 0.0, y = 1.0;
    EXPECT_EQ(VernerCall(c.f, c.tol, c.maxEvals, &x, 2.0, &y), c.code);
    EXPECT_EQ(odeerrorindex, c.code);
    EXPECT_LE(x, 2.0);
    const std::string text = ReadFile("fort.27");
    // The blank after the equals sign is added here, in front of the text from ListInt.
    EXPECT_NE(text.find(" Error code =" + fortfmt::ListInt(c.code).insert(0, " ") + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(std::string(" DVERK original error message: \n") + c.message),
              std::string::npos)
        << text;
  }
}
