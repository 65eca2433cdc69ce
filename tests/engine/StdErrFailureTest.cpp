// The paths of the standard-error step that do not end in a covariance of
// the requested kind: not requested, a Hessian or score information matrix
// that is not positive definite, unusable values, thetas at their bounds, a
// stop request, and a kind the step does not know.
#include <cmath>
#include <string>

#include "engine/EngineGroups.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/StdErrTestSupport.h"

namespace {

// Each test prepares a stub model, calls Run with a kind (0 Hessian, 1 sandwich, 2 scores, 3
// automatic) and the packed estimates, then reads what the step left behind. The outcome shows in
// several places that must agree: the codes infohess and infoscore, the kind settled on in
// iflagwhichstderr, the covariance table, the console, the engine log and std_errors.asc. The
// quadratic model gets its matrix from the test, so the matrix decides which factorisation breaks
// and at which parameter. Engine state is global, so tests that loop over several models reset it
// after every pass.
GlobalVariables& g = global_variables;
StandardErrorVariables& se = standarderrorvariables;

// The first pivot is 1 and the second is -1, so a Cholesky factorisation stops at order 2 and
// dpotrf reports 2. The expected codes and the parameter name p2 in the warnings follow from this.
const Matrix kIndefinite = {{1, 0, 0}, {0, -1, 0}, {0, 0, 2}};
// The leading 2 by 2 block is positive definite (1 - 0.2 * 0.2 = 0.96), but the third pivot is 0,
// so the factorisation stops at order 3. The objective does not change with the third parameter,
// which makes the score information singular there too.
const Matrix kFlatInThird = {{1, 0.2, 0}, {0.2, 1, 0}, {0, 0, 0}};
const std::vector<double> kPoint = {0.1, 0.2, 0.3};

// The comparison is exact because -99 is a marker that is stored, not calculated. An empty table
// gives false, so a test cannot pass because no table was made.
bool AllNotComputed(const std::vector<double>& table) {
  for (double v : table)
    if (v != -99.0) return false;
  return !table.empty();
}

// A text that is not found gives npos, the largest size_t. In the order checks below, a missing
// earlier text therefore fails its EXPECT_LT, but a missing last text would pass it and needs a
// check of its own.
std::size_t Find(const std::string& text, const std::string& what) { return text.find(what); }

// The last line holds the code 2, so this text fits kIndefinite but not kFlatInThird. It starts
// without a blank line, so that a test can put what it expects before or after it.
const char* kHessFailureLog =
    " Warning: Hessian based standard error\n"
    " computation failed in Cholesky factorization step\n"
    " of numerical Hessian of -2LL function\n"
    " infohess from dpotrf =           2\n";

// On a quadratic both difference schemes are exact: the covariance is the
// inverse of its matrix, also when the work matrices are larger than the
// packed vector (more random effects than packed parameters).
TEST_F(StdErrTest, HessianOfAQuadraticIsTheInverseOfItsMatrix) {
  const Matrix a = {{4, 1, 0.5}, {1, 3, -0.2}, {0.5, -0.2, 2}};
  // The objective is summed over the subjects, so its Hessian is 5 times the matrix of one
  // subject: the first entry is 5 * 4 = 20. The expected covariance is the inverse of that
  // product, not of a itself.
  const Matrix want = Inverse(Product(Matrix{{5, 0, 0}, {0, 5, 0}, {0, 0, 5}}, a));  // 5 subjects
  for (int ne : {0, 4})
    for (int differences : {1, 2}) {
      QuadraticModelAt(a, kPoint, ne);
      // iflagstderr selects the difference scheme with 1 or 2, while 0 means that no standard
      // errors were requested.
      g.iflagstderr = differences;
      Run(0, kPoint);
      ASSERT_EQ(g.infohess, 0);
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
          EXPECT_NEAR(se.hesscovparam_int(i, j), want[(std::size_t)i - 1][(std::size_t)j - 1], 1e-9)
              << ne << " " << differences;
          // Kind 0 fills the table from the external Hessian covariance. The values are copied, so
          // they are compared exactly, unlike the differenced ones above.
          EXPECT_EQ(Table(2, i, j), se.hesscovparam_ext(i, j));
        }
      ResetEngineState();
    }
}

TEST_F(StdErrTest, NotRequestedLeavesTheTableNotComputedAndTheLogUntouched) {
  GaussianModel();
  g.iflagstderr = 0;
  // The automatic kind is still 3 afterwards because the step ends before any choice is made. The
  // model is not evaluated even once, so there is no trial point to restore from.
  Run(3, GaussianEstimates());
  EXPECT_TRUE(AllNotComputed(m_table));
  EXPECT_EQ(m_console, "\n Std error computation not requested\n\n");
  EXPECT_FALSE(FileExists("tarvex7engine.log"));
  EXPECT_EQ(g.iflagwhichstderr, 3);
  EXPECT_TRUE(evaluations.points.empty());
}

TEST_F(StdErrTest, HessianThatIsNotPositiveDefiniteGivesItsErrorBlockAndNoStandardErrors) {
  QuadraticModelAt(kIndefinite, kPoint);
  Run(0, kPoint);
  EXPECT_EQ(g.infohess, 2);
  EXPECT_TRUE(AllNotComputed(m_table));
  EXPECT_FALSE(FileExists("std_errors.asc"));
  EXPECT_NE(Find(m_console,
                 "\n standard error computation failed - non.pos. def. numerical Hessian of -2LL "
                 "function\n infohess from dpotrf=           2\n"),
            std::string::npos)
      << m_console;
  const std::string log = Log();
  EXPECT_NE(Find(log, std::string("\n") + kHessFailureLog), std::string::npos) << log;
  // The sandwich sentence belongs to a run that asked for the sandwich. For kind 0 the failure
  // block must end without it.
  EXPECT_EQ(Find(log, "Sandwich std error computation thus also fails"), std::string::npos);
  EXPECT_EQ(Find(log, "successful"), std::string::npos);
  // Nothing of the failed factorisation is left to be read as a covariance.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(se.hesscovparam_int(i, j), 0.0);
      EXPECT_EQ(se.hesscovparam_ext(i, j), 0.0);
    }
}

TEST_F(StdErrTest, UnusableObjectiveValuesMarkTheHessianAsBad) {
  // The matrix alone would give infohess 2. The expected -5 shows that unusable values are
  // reported as such and not as a failed factorisation.
  QuadraticModelAt(kIndefinite, kPoint);
  quadraticModel.nanValues = true;
  Run(0, kPoint);
  EXPECT_EQ(g.infohess, -5);
  EXPECT_TRUE(AllNotComputed(m_table));
  EXPECT_NE(Find(m_console, " infohess from dpotrf=          -5\n bad NaN value in starting Hessian\n"),
            std::string::npos)
      << m_console;
  EXPECT_NE(Find(Log(), " infohess from dpotrf =          -5\n bad NaN value in starting Hessian\n"),
            std::string::npos);
}

TEST_F(StdErrTest, AutomaticKindFallsBackToTheScoreWhenTheHessianFails) {
  QuadraticModelAt(kIndefinite, kPoint);
  Run(3, kPoint);
  ASSERT_EQ(g.infohess, 2);
  ASSERT_EQ(se.infoscore, 0);
  // The automatic kind is replaced by the kind actually used, here 2 for the scores. All three
  // blocks of the table then hold the score covariance, so a reader of any block gets the same
  // values.
  EXPECT_EQ(g.iflagwhichstderr, 2);
  for (int b = 1; b <= 3; ++b)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(Table(b, i, j), se.scorecovparam_ext(i, j));
  // The comparison above would also hold if both sides were zero; a positive variance rules that
  // out.
  EXPECT_GT(Table(1, 1, 1), 0);
  // Without omega entries the external covariance is the internal one.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(se.scorecovparam_ext(i, j), se.scorecovparam_int(i, j));
  const std::string log = Log();
  const std::size_t failure = Find(log, kHessFailureLog);
  const std::size_t choice = Find(log, " Auto-detect: Fisher Score is selected\n");
  const std::size_t table = Find(log, " Score based  std error successful\n");
  EXPECT_NE(failure, std::string::npos);
  EXPECT_LT(failure, choice);
  EXPECT_LT(choice, table);
  EXPECT_NE(table, std::string::npos);
  // The file is written; its Hessian column shows nothing of the failure.
  const std::string asc = ReadFileText("std_errors.asc");
  // The columns are the parameter value (0.1 from kPoint), Hessian, sandwich and score. The
  // sandwich needs the Hessian, so its column is zero as well.
  EXPECT_NE(Find(asc, "          1        0.100000E+00    0.000000E+00    0.000000E+00"), std::string::npos)
      << asc;
}

TEST_F(StdErrTest, SandwichKindFailsWithTheHessian) {
  QuadraticModelAt(kIndefinite, kPoint);
  // An explicit request for the sandwich does not fall back: the scores succeed and are logged
  // first, yet the table stays at -99 and the kind stays 1. Compare the automatic kind, which
  // would settle on the scores here.
  Run(1, kPoint);
  EXPECT_EQ(g.iflagwhichstderr, 1);
  EXPECT_TRUE(AllNotComputed(m_table));
  EXPECT_FALSE(FileExists("std_errors.asc"));
  const std::string log = Log();
  const std::size_t score = Find(log, " Score based  std error successful\n");
  const std::size_t failure =
      Find(log, std::string(kHessFailureLog) + " Sandwich std error computation thus also fails\n");
  EXPECT_NE(score, std::string::npos);
  EXPECT_LT(score, failure);
  EXPECT_NE(failure, std::string::npos) << log;
}

TEST_F(StdErrTest, AutomaticKindWithBothFailingReportsBothAndSettlesOnSandwich) {
  QuadraticModelAt(kFlatInThird, kPoint);
  Run(3, kPoint);
  EXPECT_EQ(g.infohess, 3);
  EXPECT_EQ(se.infoscore, 3);
  // With neither factorisation usable the automatic kind becomes 1, although no sandwich exists.
  // The kind alone therefore does not tell that standard errors were computed; the table does.
  EXPECT_EQ(g.iflagwhichstderr, 1);
  EXPECT_TRUE(AllNotComputed(m_table));
  EXPECT_FALSE(FileExists("std_errors.asc"));
  const std::string log = Log();
  const std::size_t choice = Find(log, " Auto-detect: Both Score and Hessian failed\n");
  const std::size_t hess = Find(log, " infohess from dpotrf =           3\n");
  const std::size_t score = Find(log,
                                 " Warning: Score based standard error\n"
                                 " computation failed in Cholesky factorization step\n"
                                 " of score information matrix\n"
                                 " infoscore from dpotrf =           3\n");
  EXPECT_NE(choice, std::string::npos);
  EXPECT_LT(choice, hess);
  EXPECT_LT(hess, score);
  EXPECT_NE(score, std::string::npos) << log;
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(se.scorecovparam_int(i, i), 0.0);
}

TEST_F(StdErrTest, ThetasAtTheirBoundsVoidTheStep) {
  GaussianModel();
  const std::vector<double> x = GaussianEstimates();
  // The first theta lies exactly on its lower bound, the second 1e-4 below its upper bound. Both
  // must count as being at a bound, so the test covers the tolerance as well as equality.
  g.thetalo(1) = x[0];
  g.thetahi(2) = x[1] + 1e-4;
  Run(3, x);
  // The first element carries -2 as the marker of a step voided by bounds. It is set back to -99
  // here so that the helper can check that the rest was left alone.
  EXPECT_EQ(m_table[0], -2.0);
  m_table[0] = -99.0;
  EXPECT_TRUE(AllNotComputed(m_table));
  EXPECT_EQ(g.iflagwhichstderr, 1);
  EXPECT_FALSE(FileExists("std_errors.asc"));
  // The open bound 1e100 is 0.1 times 10 to the 101st. Its exponent needs three digits, so the
  // Fortran style layout drops the letter E and prints 0.1000+101.
  const std::string block1 =
      " Warning: parameter value near bound\n"
      " No standard error computation possible\n"
      "    i      Bound low      Parameter (i)    Bound high\n"
      "    1      0.1417E+01      0.1417E+01      0.1000+101\n";
  EXPECT_NE(Find(m_console, block1), std::string::npos) << m_console;
  EXPECT_NE(Find(m_console, "    2     -0.1000+101      0.7274E+00      0.7275E+00\n"), std::string::npos)
      << m_console;
  EXPECT_NE(Find(m_console, " Std errors computation voided by\n one or more parameter values at a bound\n"),
            std::string::npos);
  const std::string log = Log();
  // Each parameter at a bound gets its own heading in the log, so two headings are expected.
  std::size_t blocks = 0;
  for (std::size_t p = log.find("    i      Bound low"); p != std::string::npos;
       p = log.find("    i      Bound low", p + 1))
    ++blocks;
  EXPECT_EQ(blocks, 2u);
  EXPECT_NE(Find(log,
                 "\n Starting std error computation\n\n"
                 " Warning - following parameter value near bound\n"
                 " No standard error computation possible\n\n"),
            std::string::npos)
      << log;
  EXPECT_NE(Find(log, " Std errors aborted\n One or more parameter values at a bound\n"), std::string::npos);
  EXPECT_EQ(evaluations.points.size(), 1u);  // restore only
  // The warning names both thetas and their bounds.
  ASSERT_EQ(g.enginewarnings.size(), 1u);
  const std::string& w = g.enginewarnings[0];
  // Searching backwards from position 0 can match at the start alone, which makes this a test of
  // the prefix. The numbers are cut after a few digits so that the test does not fix their
  // precision.
  EXPECT_EQ(w.rfind("Standard errors were not computed: p1 (1.41", 0), 0u) << w;
  EXPECT_NE(w.find(") lies at its lower bound 1.41"), std::string::npos) << w;
  EXPECT_NE(w.find(" and p2 (0.727"), std::string::npos) << w;
  EXPECT_NE(w.find(") lies at its upper bound 0.727"), std::string::npos) << w;
  EXPECT_NE(w.find(": the fit would take them beyond, so these estimates are not an optimum"),
            std::string::npos) << w;
  EXPECT_NE(w.find("Widen the bound"), std::string::npos) << w;
  EXPECT_EQ(g.stderrbound, 1);
}

// A requested standard error that fails says so where the user looks: one
// line beginning "Warning: " on the standard error stream, kept for the
// report (and the engine log), naming what failed and what the run reports
// instead; a step that succeeds warns of nothing.
TEST_F(StdErrTest, FailuresWarnOnTheStandardErrorStreamAndInTheReport) {
  // An empty list in says marks the case that must succeed silently. The parameter named in a
  // warning follows from the order at which the factorisation stopped: 2 gives p2, 3 gives p3.
  struct Case {
    const char* what;
    Matrix a;
    int kind;
    std::vector<const char*> says;  // in the one warning
  };
  const Case cases[] = {
      {"Hessian", kIndefinite, 0,
       {"Hessian of -LL at the estimates is not positive definite", "at the parameter p2",
        "No standard errors are reported"}},
      {"automatic, Hessian failed", kIndefinite, 3,
       {"not positive definite", "The standard errors reported are the scores'"}},
      {"sandwich, Hessian failed", kIndefinite, 1, {"No standard errors are reported"}},
      {"both failed", kFlatInThird, 3,
       {"at the parameter p3", "the subjects' scores do not determine every parameter",
        "No standard errors are reported"}},
      {"scores alone", kFlatInThird, 2,
       {"scores do not determine", "at the parameter p3"}},
      {"success", Matrix{{4, 1, 0.5}, {1, 3, -0.2}, {0.5, -0.2, 2}}, 3, {}},
  };
  for (const Case& c : cases) {
    QuadraticModelAt(c.a, kPoint);
    testing::internal::CaptureStderr();
    Run(c.kind, kPoint);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.says.empty()) {
      EXPECT_EQ(err, "") << c.what;
      EXPECT_TRUE(g.enginewarnings.empty()) << c.what;
    } else {
      EXPECT_EQ(err.rfind("Warning: Standard errors: ", 0), 0u) << c.what << ": " << err;
      // The first line break must be the last character. An empty stream would also satisfy this,
      // since both sides wrap to npos, but the prefix check before it excludes that.
      EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": one line, " << err;
      ASSERT_EQ(g.enginewarnings.size(), 1u) << c.what;
      for (const char* text : c.says)
        EXPECT_NE(g.enginewarnings[0].find(text), std::string::npos) << c.what << ": " << err;
      EXPECT_NE(Log().find("Warning: Standard errors: "), std::string::npos) << c.what;
    }
    ResetEngineState();
  }
}

TEST_F(StdErrTest, StopRequestDuringTheHessianEndsTheStepWithoutReports) {
  GaussianModel();
  // The sixth evaluation raises the stop flag, and the count must stay at 6: not even an
  // evaluation at the restored estimates follows. The kind remains 3 because the choice is never
  // reached.
  evaluations.stopAfter = 6;
  Run(3, GaussianEstimates());
  EXPECT_EQ(saveearlyvars.globalstop, 1);
  EXPECT_EQ(evaluations.points.size(), 6u);
  EXPECT_TRUE(AllNotComputed(m_table));
  EXPECT_EQ(g.iflagwhichstderr, 3);
  EXPECT_FALSE(FileExists("std_errors.asc"));
  EXPECT_EQ(Find(Log(), "successful"), std::string::npos);
  EXPECT_EQ(Find(Log(), "Auto-detect"), std::string::npos);
  EXPECT_FALSE(se.zjacobparmap.created());
  // The parameters are the estimates again, not the last trial point.
  const std::vector<double> x = GaussianEstimates();
  EXPECT_DOUBLE_EQ(g.theta(1), x[0]);
  EXPECT_DOUBLE_EQ(g.sigmalchol, x[1]);
  // Omega is packed as the rows of its lower Cholesky factor: x[2] is the first row, x[3] and x[4]
  // the second. Its second diagonal element is therefore the sum of the two squares.
  EXPECT_DOUBLE_EQ(g.omega(2, 2), x[3] * x[3] + x[4] * x[4]);
}

TEST_F(StdErrTest, StopRequestWhileScoringLeavesNoScoreCovariance) {
  GaussianModel();
  evaluations.requestStopAfter = 9;  // subject 2, its third parameter
  Run(2, GaussianEstimates());
  // The count stays at the value that raised the stop, so no further subject term is evaluated.
  // isinglesub must be 0 although the scoring ended midway.
  EXPECT_EQ(evaluations.subjectTerms, 9);
  EXPECT_EQ(saveearlyvars.globalstop, 1);
  EXPECT_EQ(g.isinglesub, 0);
  EXPECT_EQ(g.iflagwhichstderr, 2);
  EXPECT_TRUE(AllNotComputed(m_table));
  EXPECT_FALSE(FileExists("std_errors.asc"));
  // Sums over part of the subjects could look like a covariance, so both score matrices must be
  // zero over all five parameters.
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j) {
      EXPECT_EQ(se.scorecovparam_int(i, j), 0.0);
      EXPECT_EQ(se.scorecovparam_ext(i, j), 0.0);
    }
  EXPECT_EQ(Find(Log(), "successful"), std::string::npos);
  const std::vector<double> x = GaussianEstimates();
  EXPECT_DOUBLE_EQ(g.theta(1), x[0]);
  EXPECT_DOUBLE_EQ(g.omega(1, 1), x[2] * x[2]);
}

TEST_F(StdErrTest, KindOutsideTheKnownOnesReadsAsNotComputed) {
  GaussianModel();
  Run(7, GaussianEstimates());
  EXPECT_TRUE(AllNotComputed(m_table));
  EXPECT_FALSE(FileExists("std_errors.asc"));
  // The table's writer fills nothing for such a kind either.
  int n = 5;
  testing::internal::CaptureStdout();
  writestderr(&n, m_table.data());
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(AllNotComputed(m_table));
  // The array starts at 1 so that the zeros checked below prove that getomegase wrote them. A
  // table of -99 must not turn into a standard error.
  double omegase[4] = {1, 1, 1, 1};
  getomegase(m_table.data(), omegase);
  for (double v : omegase) EXPECT_EQ(v, 0.0);
}

}  // namespace
