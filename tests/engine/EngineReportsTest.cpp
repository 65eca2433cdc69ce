// The engine log's header, the iteration reports, the ODE failure report,
// the collective stop check and the initial solution report, in a single
// process (the MPI job is tests/engine_mpi).
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/RunOptions.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineReportSupport.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "ode/FortranFormat.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

// The report routines take much of their input from this global state, such as the iteration
// number and the process count, and leave exit codes in it. The tests set the fields a report
// reads before they call it.
GlobalVariables& g = global_variables;

// Returns the whole log so far. Reports append to it, so a test that compares exact text removes
// the file between reports.
std::string Log() { return ReadFileText("tarvex7engine.log"); }

class EngineReportsTest : public EngineTest {
 protected:
  // Puts the process in the place of rank 0 of a one-process job. The count of ODE failure reports
  // is reset because the form of a report depends on how many came before it, and level 2 is the
  // level that has this switch.
  void SetUp() override {
    EngineTest::SetUp();
    // A process of its own (initializempi is run by the MPI job's test).
    myid = 0;
    g.numprocs = 1;
    ResetOdeErrorReportCount();
    iArgODELevel = 2;
  }
};

TEST(GField, FixedOrExponentAsTheMagnitudeNeeds) {
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {123.456, "   123.45600    "},  {0.0, "   0.0000000    "},
      {-0.5, " -0.50000000    "},  {0.1, "  0.10000000    "},
      {0.05, "  0.50000000E-01"},   {1e8, "  0.10000000E+09"},
      {99999999.7, "  0.10000000E+09"}, {12345678.4, "   12345678.    "},
  };
  for (const Case& c : cases) EXPECT_EQ(fortfmt::GField(c.v, 16, 8), c.text) << c.v;
}

TEST_F(EngineReportsTest, LogHeaderWithAndWithoutClosedForms) {
  int maxiter = 100;
  initenginelogfile("FOCE-LB", &maxiter);
  EXPECT_EQ(Log(), " FOCE-LB engine log file \n MAX ITERS =         100\n\n");
  stubModel.ncfmacro = 1;
  // The second header replaces the first log instead of following it, as the exact comparison
  // below shows. The text after the blanks that pad the method's name does not reach the header.
  initenginelogfile("FOCE-LB             and more", &maxiter);
  EXPECT_EQ(Log(),
            " FOCE-LB engine log file \n"
            " Closed-form model can give incorrect results\n"
            "   if time-varying model parameters are present.\n\n"
            " MAX ITERS =         100\n\n");
}

TEST_F(EngineReportsTest, IterationReports) {
  int it = 3;
  double ll = 123.456;
  ::testing::internal::CaptureStdout();
  iterbeginreport(&it, &ll);
  ll = 120.5;
  iterendreport(&it, &ll);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The capture spans both calls, so this also shows that the end of an iteration goes to the log
  // and not to the console.
  EXPECT_EQ(out, " Starting iteration            3\n Starting -LL value =    123.45600    \n");
  EXPECT_EQ(Log(),
            "\n Starting iteration            3\n Starting -LL value =    123.45600    \n"
            "End of iteration -LL value =    120.50000    \n"
            " Completed iteration           3\n\n");
  // The progress file shows the log likelihood itself, so the sign is turned: a -LL of 120.5
  // appears as -120.5.
  EXPECT_NE(ReadFileText("progress.txt").find("(Iteration = 3\n\t(LL = -120.5)"),
            std::string::npos);
  double start = 130, end = 120.5;
  // The final value comes first in the argument list, the starting value second. The gap is start
  // minus end, 130 - 120.5 = 9.5; swapped arguments would turn its sign.
  writeestimatesthetaresult(&end, &start);
  EXPECT_NE(Log().find(" Optimization results: \n"
                       "    Starting -LL value =    130.00000       End of iteration -LL value"
                       " =      120.50000     Gap =    9.5000000    \n"),
            std::string::npos)
      << Log();
}

TEST_F(EngineReportsTest, LimitEvaluationConvergenceAndProgressReports) {
  g.loopcounter = 5;
  g.itrmcdcommon = 3;
  int maxiter = 5, done = 0;
  double a = 2.5, b = 0.5;
  // Iteration 5 with a limit of 5 is still within the limit, so neither the exit code nor the log
  // is touched. With a limit of 4 the report is made, and its gap is the difference of the two
  // values, 2.5 - 0.5 = 2.
  iterlimitachieved(&maxiter, &a, &b);
  EXPECT_EQ(g.iexitcode, 0);
  EXPECT_FALSE(FileExists("tarvex7engine.log"));
  maxiter = 4;
  iterlimitachieved(&maxiter, &a, &b);
  EXPECT_EQ(g.iexitcode, 4);
  EXPECT_EQ(Log(),
            "\n Convergence not achieved within\n"
            " maximum iteration limit of           4\n"
            " The smallest gap achieved is -    2.0000000000000000     \n");
  std::remove("tarvex7engine.log");
  maxiter = 3;
  // A limit above zero leaves both the flag and itrmcdcommon alone. A limit of zero asks for an
  // evaluation only: done is raised and itrmcdcommon is cleared.
  exitcheck(&maxiter, &done);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(g.itrmcdcommon, 3);
  maxiter = 0;
  exitcheck(&maxiter, &done);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(g.itrmcdcommon, 0);
  EXPECT_EQ(Log(),
            " Evaluation run only, no optimization attempted.\n"
            " Terminal parameters are same as initial parameters\n"
            " Exitcode = 0\n\n");
  std::remove("tarvex7engine.log");
  double gap = 0.0005, ll = 99.5;
  ::testing::internal::CaptureStdout();
  // The console gets one line and the log the details, with the iteration taken from
  // g.loopcounter. The method's name is padded to a fixed width, which explains the blanks in the
  // expected text.
  logconvergence("FOCE", &gap, &ll);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " FOCE                 convergence achieved\n");
  EXPECT_EQ(Log(),
            "\n FOCE                 convergence achieved on iteration           5\n"
            " gap =    5.0000000000000001E-004\n"
            " FOCE                 \\ reduced to less than 0.001\n"
            " Optimal obj -LL value =   99.500000000000000     \n\n");
  std::remove("tarvex7engine.log");
  // Undoes what the exitcheck calls above left behind, as they cleared itrmcdcommon and raised
  // done. Without the reset of done, the check for index 4 would fail on the old value.
  g.itrmcdcommon = 3;
  int index = 4;
  done = 0;
  checkprogress("FO", &index, &done);
  EXPECT_EQ(done, 0);
  index = 5;
  ::testing::internal::CaptureStdout();
  // An index of 5 is the first to count as non-convergence; 4 was still accepted. The call raises
  // done and sets the exit code to -3.
  checkprogress("FO", &index, &done);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " FO non convergent, GapReductionIndex =           5\n");
  EXPECT_EQ(done, 1);
  EXPECT_EQ(g.iexitcode, -3);
  EXPECT_EQ(Log(), "\n\n FO                   noncovergent - gap failed to close\n");
}

// The flag can be raised by a caller but not lowered: an argument of 0 leaves a 1 in place, so a
// stop that was already requested is not lost. The test has to clear the field itself before it
// tries the raising call.
TEST_F(EngineReportsTest, StopCheckNeverClearsTheFlag) {
  int zero = 0, one = 1;
  checkforstop(&zero);
  EXPECT_EQ(saveearlyvars.globalstop, 0);
  saveearlyvars.globalstop = 1;
  checkforstop(&zero);
  EXPECT_EQ(saveearlyvars.globalstop, 1);
  saveearlyvars.globalstop = 0;
  checkforstop(&one);
  EXPECT_EQ(saveearlyvars.globalstop, 1);
}

TEST_F(EngineReportsTest, OdeFailureOfThisProcessIsReportedOnce) {
  // The phase selects the words of the message: 3 gives "within post hoc calculations", and 1,
  // used by Report below, gives "within current iteration".
  int phase = 3;
  integrationerrormessage(&phase);  // no failure: no report
  EXPECT_FALSE(FileExists("tarvex7engine.log"));
  odeerrorindex = -3;
  ::testing::internal::CaptureStdout();
  integrationerrormessage(&phase);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The report consumes the error code. If it stayed at -3, the next call would report the same
  // failure again.
  EXPECT_EQ(odeerrorindex, 0);
  EXPECT_NE(out.find("     \n ODE solver reported difficulties within post hoc calculations.\n"
                     " Error code =          -3\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" For details, see file " + m_dir + "/fort.27\n     \n"), std::string::npos)
      << out;
  const std::string log = Log();
  // Position 0: the log starts with the message itself, without the blank line that comes before
  // it on the console. The log also puts the path of fort.27 on a line of its own.
  EXPECT_EQ(log.find(" ODE solver reported difficulties within post hoc calculations.\n"
                     " Error code =          -3\n"),
            0u)
      << log;
  EXPECT_NE(log.find(" For details, see file \n " + m_dir + "/fort.27\n     \n"),
            std::string::npos)
      << log;
}

// Runs reportodeerrors with the given codes and returns (console, log).
std::pair<std::string, std::string> Report(std::vector<int> codes, int maxCount, int rank) {
  // Leaves this report alone in the log, so that the returned text does not include earlier ones.
  std::remove("tarvex7engine.log");
  // There is one code per process, so the process count has to match the length of the list that
  // reportodeerrors is given.
  g.numprocs = (int)codes.size();
  // The pair holds a count of recorded failures and the process it belongs to; the messages print
  // them as the case number and the thread number.
  int phase = 1, maxpair[2] = {maxCount, rank};
  ::testing::internal::CaptureStdout();
  reportodeerrors(codes.data(), &phase, maxpair);
  const std::string out = ::testing::internal::GetCapturedStdout();
  return {out, Log()};
}

TEST_F(EngineReportsTest, CompactCodeListFromTheSeventhReport) {
  // Level 2: the log explains the codes in the first six reports of a run
  // and lists them from the seventh on; the console always explains them.
  for (int k = 1; k <= 7; ++k) {
    // Four processes, one of them without a failure and two with the same code. The zero is
    // dropped, -3 is listed once, and the order is ascending, so the compact line reads -5, then
    // -3.
    const auto r = Report({-3, 0, -5, -3}, 0, 0);
    const bool compact = k == 7;
    EXPECT_EQ(r.second.find(" Error code =-5\t-3\t\n") != std::string::npos, compact) << k;
    EXPECT_EQ(r.second.find(" Error code =          -5\n") != std::string::npos, !compact) << k;
    EXPECT_NE(r.first.find(" Error code =          -5\n"), std::string::npos) << k;
    EXPECT_NE(r.first.find(" Error code =          -3\n"), std::string::npos) << k;
    EXPECT_LT(r.first.find("-5\n"), r.first.find("-3\n")) << "most negative first";
  }
  // When all codes are zero there is nothing to report, and both the console and the log stay
  // empty.
  const auto none = Report({0, 0}, 0, 0);
  EXPECT_EQ(none.first, "");
  EXPECT_EQ(none.second, "");
}

TEST_F(EngineReportsTest, LimitedReportLevelsSwitchAfterFiveRecordedFailures) {
  // Replaces the level 2 from SetUp. At this level the recorded count passed in the pair decides
  // the form, so the very first report can already be a compact one.
  iArgODELevel = 7;
  auto r = Report({0, -2}, 5, 1);
  EXPECT_NE(r.first.find(" Last occurred and recorded case in fort.27 is # 5, thread #1\n"),
            std::string::npos)
      << r.first;
  EXPECT_NE(r.second.find(" Most recent recorded case in fort.27 is # 5, thread #1\n     \n"),
            std::string::npos)
      << r.second;
  // Five recorded failures still name the latest case, as above; with the sixth the limit is
  // passed, and the report lists the bare codes and says that the maximum was reached.
  r = Report({0, -2}, 6, 1);
  EXPECT_NE(r.first.find(" Error code =-2\t\n"
                         " The max number of recorded errors (5) in fort.27 was reached.\n"
                         "      \n"),
            std::string::npos)
      << r.first;
  EXPECT_EQ(r.second,
            " ODE solver reported difficulties within current iteration.\n"
            " Error code =-2\t\n"
            " The max number of recorded errors (5) in fort.27 was reached.\n"
            "     \n");
}

class InitialSolutionTest : public EngineTest {
 protected:
  // Size must have been called before, since the report reads the arrays of the run, omega among
  // them. The log is not removed here, so the text returned includes whatever the test wrote
  // earlier.
  std::string Write(int idengine, double objective) {
    g.idengine = idengine;
    g.numprocs = 1;
    writeinitialsol(&objective);
    return Log();
  }
};

TEST_F(InitialSolutionTest, GaussianModelGivesElsObjectiveAndTotals) {
  stubModel.allowGaussian = 1;
  Size(3, {2, 3});
  const std::string log = Write(3, 10.0);
  // ELSOBJ = 2 (10 - 5 ln(2 pi) / 2) = 10.810615
  EXPECT_NE(log.find("  0.10000000E+02        1   1 -LOGLIKE\n"
                     "  0.10810615E+02        1   1 ELSOBJ  \n\n"
                     " Total # Subjects     =           2\n"
                     " Total # Observations =           5\n\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(g.nobstotal, 5);
  // The Gaussian model gets the ELSOBJ line in place of -2LL; the next test has the opposite case.
  EXPECT_EQ(log.find("-2LL"), std::string::npos);
}

TEST_F(InitialSolutionTest, CountsOrdersAndOptionalLines) {
  // Four fixed effects, the second frozen; three random effects; no ODEs.
  stubModel.fixefNames = {"a", "b", "c", "d", "CEps"};
  // The -1 marks the frozen effect, and the others are numbered on without a gap. Of the four free
  // parameters, three are fixed effects and the last is CEps, as the counts below expect.
  stubModel.thetaMap = {0, -1, 1, 2, 3};
  stubModel.ranefNames = {"n1", "n2", "n3"};
  stubModel.sequences = {{3, 0}};
  stubModel.allowGaussian = 0;
  stubModel.jacobianInfo = -1;
  stubModel.nPack = 7;
  Size(6, {2, 3});
  // Each value spells its own row and column, so 21 is row 2, column 1, and a transposed printout
  // would show 12 instead. This has to follow Size, which creates omega filled with zeros.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) g.omega(i, j) = 10 * i + j;
  g.iflagstderr = 1;
  g.iflagwhichstderr = 2;
  const std::string log = Write(6, 4.0);
  EXPECT_NE(log.find("\n Model evaluation ODE level used:\n  0=none\n"), std::string::npos);
  EXPECT_NE(log.find("         4  NUMFREEPARAM\n"
                     "         3  NUMFREEFIXEF\n"
                     "         1  NUMFREEEPS  \n"
                     "         0  NUMFREEOMEGAPARAM\n"
                     "         3  NUMRANEF\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("           1  iflagstderr \n           2  iflagwhichstderr\n"),
            std::string::npos);
  // Three THETA lines for four fixed effects: the frozen one has none.
  EXPECT_NE(log.find("        3   1 THETA \n"), std::string::npos);
  EXPECT_EQ(log.find("        4   1 THETA \n"), std::string::npos);
  // The lower triangle is printed row by row with the diagonal. Without a Gaussian model the
  // second objective line is -2LL, twice the objective: 2 * 4 = 8.
  EXPECT_NE(log.find("  0.11000000E+02        1   1 OMEGA\n"
                     "  0.21000000E+02        2   1 OMEGA\n"
                     "  0.22000000E+02        2   2 OMEGA\n"
                     "  0.31000000E+02        3   1 OMEGA\n"
                     "  0.32000000E+02        3   2 OMEGA\n"
                     "  0.33000000E+02        3   3 OMEGA\n"
                     "  0.40000000E+01        1   1 -LOGLIKE\n"
                     "  0.80000000E+01        1   1 -2LL    \n\n"),
            std::string::npos)
      << log;
}

}  // namespace

namespace {

TEST_F(EngineReportsTest, LogThatCannotBeOpenedEndsTheRun) {
  // A directory where the log should be.
  ASSERT_EQ(mkdir("tarvex7engine.log", 0700), 0);
  int it = 1;
  double ll = 1;
  // Opening a directory for writing fails whatever rights the user has, so the test also works for
  // root, where a file without write permission would still open.
  EXPECT_EXIT(iterbeginreport(&it, &ll), ::testing::ExitedWithCode(1),
              "Error: cannot open the engine log \"tarvex7engine.log\"");
}

}  // namespace

namespace {

TEST_F(InitialSolutionTest, FailedWritesEndTheBlockQuietlyElsewhereTheRun) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // /dev/full can be opened, but writes to it fail as on a full disk. That separates this case
  // from a log that cannot be opened. The link has to be in place before the first report creates
  // a regular file under that name.
  ASSERT_EQ(symlink("/dev/full", "tarvex7engine.log"), 0);
  Size(3, {2, 3});
  g.idengine = 3;
  g.numprocs = 1;
  double objective = 10;
  writeinitialsol(&objective);  // returns: the block gives up silently
  int it = 1;
  double ll = 1;
  // The same log now ends the run, because an iteration report checks its writes where the initial
  // solution block just stops writing.
  EXPECT_EXIT(iterbeginreport(&it, &ll), ::testing::ExitedWithCode(1),
              "Error: cannot write the engine log");
}

}  // namespace
