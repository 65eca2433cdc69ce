// The engine start-up with the stub model: the bounds table and the initial
// solution block with the values passed in, the bound checks, the unusable
// starting objective, the omega structure, the parameter names and the
// standard-error formats.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/ModelException.h"
#include "driver/OverridePlaces.h"
#include "driver/RunOptions.h"
#include "driver/SubjectRecord.h"
#include "driver/Tarvex.h"
#include "engine/EngineFramework.h"
#include "engine/EngineGroups.h"
#include "engine/EngineRoutines.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

GlobalVariables& g = global_variables;

struct Outcome {
  bool threw = false;
  std::string out, err, log, message;
};

class EngineStartupTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    stubModel.packForReal = true;
    stubModel.allowGaussian = 0;
    stubModel.thetaLow = {0.1, 0.1, 0.001};
    stubModel.thetaHigh = {100, 100, 10};
    stubModel.obsSigma = {0.5};
    stubModel.llPerObservation = -1.5;  // objective 7.5 over 5 observations
    stubModel.evaluationOk = true;
    iArgODELevel = 3;
    params.assign(64, 0.0);
  }
  void TearDown() override {
    args[0] = nullptr;
    iaTheta2FixefErr.clear();
    nSubjectRecords = 0;
    subjectsOfRun.reset();
    EngineTest::TearDown();
  }

  // Sizes the engine for method and runs the start-up as engine idengine.
  Outcome Start(int method, int idengine, std::vector<double> theta, std::vector<double> omega,
                const std::vector<int>& obs = {2, 3}, bool capture = true) {
    Size(method, obs);
    subjectsOfRun.reset();  // its end clears the run's subjects
    subjectsOfRun = std::make_unique<StubSubjects>(obs);
    nSubjectRecords = (int)obs.size();
    args[0] = params.data();
    iaTheta2FixefErr.clear();
    for (int i = 0; i < stubModel.NTheta(); ++i) iaTheta2FixefErr.push_back(i);
    g.idengine = idengine;
    g.numprocs = 1;
    int a1 = 0, nth = (int)theta.size(), ne = (int)stubModel.ranefNames.size(),
        ns = (int)obs.size();
    etatab.assign((std::size_t)(ne * ns), 9.0);
    Outcome o;
    if (capture) {
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
    }
    try {
      initengine(&a1, theta.data(), &nth, omega.data(), &ne, &ns, etatab.data(), &llout);
    } catch (CModelException* e) {
      o.threw = e != nullptr;
      if (e) o.message = e->GetErrorMessage();
      delete e;
    }
    if (capture) {
      o.err = ::testing::internal::GetCapturedStderr();
      o.out = ::testing::internal::GetCapturedStdout();
    }
    o.log = ReadFileText("tarvex7engine.log");
    return o;
  }

  std::vector<double> params, etatab;
  double llout = -5;
  std::unique_ptr<StubSubjects> subjectsOfRun;
};

TEST_F(EngineStartupTest, WritesBoundsTableAndInitialSolution) {
  stubModel.thetaLow = {3.3e-151, 1e10, 0.001};     // missing, and no bound
  stubModel.thetaHigh = {-1e10, 2.0, 10};           // no bound, and equal to the value
  const Outcome o = Start(3, 3, {2.0, 2.0, 0.5}, {0.1, 0, 0, 0.2});
  ASSERT_FALSE(o.threw) << o.err;
  EXPECT_NE(o.out.find("\n Initial thetas and bounds\n"
                       "    i      Thetalo(i)      Thetainit(i)    Thetahi(i)\n"
                       "    1     -0.1000+101      0.2000E+01      0.1000+101\n"
                       "    2     -0.1000+101      0.2000E+01      0.2000E+01\n"
                       "    3      0.1000E-02      0.5000E+00      0.1000E+02\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find(" Initial fcntheta1 value   7.5000000000000000     \n"), std::string::npos)
      << o.out;
  const std::string block =
      "\n Model evaluation ODE level used:\n"
      "  3=DVERK non-stiff\n"
      "\n Other flags and run conditions/tolerances:\n\n"
      "         2  NSUB\n"
      "         5  NUMFREEPARAM\n"
      "         2  NUMFREEFIXEF\n"
      "         1  NUMFREEEPS  \n"
      "         2  NUMFREEOMEGAPARAM\n"
      "         2  NUMRANEF\n"
      "         0  Allow Gaussian Fit\n"
      "         3  IDENGINE\n"
      "         0  IFLAGRESTART\n"
      "         0  IFLAGSTDERR \n"
      "         0  IFLAGNP     \n"
      "         0  IFLAGFOCEHESS\n"
      "         1  NORDERAGQ\n"
      "         1  NUMPROCS \n"
      "        13  NDIGITblup \n"
      "         7  NDIGITlagl \n"
      " 0.200E-02  tolmodlinz \n"
      " 0.100E-01  tolstderr  \n"
      "         0  NREP_PCWRES \n"
      "         1  NPRESAMPLE  \n"
      "         0  NGETMAPNP   \n"
      "           0  iflaganagrad\n"
      "           3  iodelevelused\n"
      "           0  iflagstderr \n"
      "\n\n Initial parameter values:\n\n"
      "  0.20000000E+01        1   1 THETA \n"
      "  0.20000000E+01        2   1 THETA \n"
      "  0.50000000E+00        1   1 EPS_STD_DEV\n"
      "  0.25000000E+00        1   1 EPS_VARIANCE\n"
      "  0.10000000E+00        1   1 OMEGA\n"
      "  0.00000000E+00        2   1 OMEGA\n"
      "  0.20000000E+00        2   2 OMEGA\n"
      "  0.75000000E+01        1   1 -LOGLIKE\n"
      "  0.15000000E+02        1   1 -2LL    \n\n";
  EXPECT_EQ(o.log, block);
  // The shared state the engines start from.
  EXPECT_EQ(g.thetalo(1), -1e100);
  EXPECT_EQ(g.thetahi(1), 1e100);
  EXPECT_EQ(g.thetalo(2), -1e100);
  EXPECT_EQ(g.thetahi(2), 2.0);
  EXPECT_EQ(g.typxtheta(3), 0.5);
  EXPECT_EQ(g.sigmalchol, 0.5);
  EXPECT_EQ(g.sigmasq, 0.25);
  EXPECT_EQ(g.npackglobal, 5);
  EXPECT_EQ(g.nsubactive, 2);
  EXPECT_EQ(g.lensigma, 0);
  EXPECT_EQ(laglenginevariables.laglbestll, 1e100);
  EXPECT_NEAR(g.omegalchol(2, 2), std::sqrt(0.2), 1e-15);
  // Packed: the first two thetas, the residual sd, the omega factor diagonal.
  const double packed[5] = {2.0, 2.0, 0.5, std::sqrt(0.1), std::sqrt(0.2)};
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(g.xbestloglike(i), packed[i - 1], 1e-15) << i;
  EXPECT_EQ(g.omegamask(1, 1), 1);
  EXPECT_EQ(g.omegamask(2, 1), 0);
  for (double v : etatab) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(llout, -5.0);  // no stabilisation for this engine
}

TEST_F(EngineStartupTest, BoundViolationsAreAllReportedThenFatal) {
  // Theta 1 below, theta 2 above its bound; theta 3 (not Gaussian) inside.
  const Outcome o = Start(3, 3, {0.05, 200, 0.5}, {0.1, 0, 0, 0.2});
  EXPECT_TRUE(o.threw);
  EXPECT_NE(o.out.find(" Fatal error: Initial theta value above violates bounds\n"),
            std::string::npos);
  // The run ends with one message that names them all, with their values
  // and bounds; no line of the engine's goes to the standard error stream.
  EXPECT_EQ(o.err.find("Fatal error"), std::string::npos) << o.err;
  EXPECT_EQ(o.message,
            "Initial value of tvV (theta[0]) lies below its lower bound (0.05 outside [0.1, 100]); "
            "initial value of tvCl (theta[1]) lies above its upper bound (200 outside [0.1, 100]); "
            "see the engine log for the bounds");
  const std::string header = " Fatal error: Initial theta value violates bounds:\n"
                             "    i      Thetalo(i)      Thetainit(i)      Thetahi(i)\n";
  EXPECT_EQ(o.log, header + "    1      0.1000E+00      0.5000E-01      0.1000E+03\n" + header +
                       "    2      0.1000E+00      0.2000E+03      0.1000E+03\n");
}

// The message numbers a theta as the report does (theta[0] first), names
// the override file and line that set the values it gives, and says of a
// lower bound above the upper one that no value lies within them.
TEST_F(EngineStartupTest, BoundViolationsNameWhereTheValuesWereSet) {
  ClearOverridePlaces();
  NoteOverridePlace("tvV", 1, "/fixef file 'f.csv', line 3");
  NoteOverridePlace("tvCl", 0, "/d3 data file 'd.csv', line 2");
  NoteOverridePlace("tvCl", 2, "/d3 data file 'd.csv', line 2");
  NoteOverridePlace("tvCl", 1, "/fixef file 'f.csv', line 4");
  stubModel.thetaLow[1] = 150;
  const Outcome o = Start(3, 3, {0.05, 120, 0.5}, {0.1, 0, 0, 0.2});
  ClearOverridePlaces();
  EXPECT_TRUE(o.threw);
  EXPECT_EQ(o.message,
            "Initial value of tvV (theta[0]) lies below its lower bound (0.05 outside [0.1, 100]; "
            "its initial value comes from /fixef file 'f.csv', line 3); initial value of tvCl "
            "(theta[1]) lies outside its bounds: its lower bound exceeds its upper bound (120 "
            "outside [150, 100]; its lower bound and upper bound come from /d3 data file "
            "'d.csv', line 2; its initial value comes from /fixef file 'f.csv', line 4); see "
            "the engine log for the bounds");
}

TEST_F(EngineStartupTest, ResidualSdBoundsOfAGaussianModel) {
  stubModel.allowGaussian = 1;
  // A start of 0 lies below its floor of 0.001: fatal with the sigma
  // message, before any subject is evaluated.
  Outcome o = Start(3, 3, {2, 2, 0.0}, {0.1, 0, 0, 0.2});
  EXPECT_TRUE(o.threw);
  EXPECT_NE(o.out.find(" Fatal error: Initial sigma value violates bounds\n"), std::string::npos);
  EXPECT_EQ(o.err.find("Fatal error"), std::string::npos) << o.err;
  EXPECT_EQ(o.message,
            "Initial value of CEps (theta[2]) lies below its lower bound (0 outside [0.001, inf]); "
            "see the engine log for the bounds");
  EXPECT_EQ(o.log,
            " Fatal error: Initial sigma value violates bounds:\n"
            "    i      Sigmalo         Sigmainit         Sigmahi\n"
            "    3      0.1000E-02      0.0000E+00      0.1000+101\n");
  EXPECT_EQ(g.thetahi(3), 1e100);  // the model's upper bound of 10 is replaced
}

// The floor of the residual deviation: 0.001 times its start and at least
// 0.001, but no more than a hundredth of the start, so that a deviation
// started in small units (5e-4: concentrations in g/L) is neither refused
// nor held near its start. ZUDOD and the naive pooled fit take 0.
TEST_F(EngineStartupTest, ResidualSdFloorFollowsItsStart) {
  const struct {
    int engine;
    double start, floor;
  } cases[] = {{3, 5.0, 0.005}, {3, 1.0, 0.001}, {3, 0.1, 0.001}, {3, 0.02, 2e-4},
               {5, 5e-4, 5e-6}, {6, 5e-4, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    ResetEngineState();
    stubModel.allowGaussian = 1;
    // Stopped by an unusable objective after the bounds, which are kept.
    stubModel.llPerObservation = std::nan("");
    Outcome o = Start(c.engine, c.engine, {2, 2, c.start}, {0.1, 0, 0, 0.2});
    EXPECT_EQ(o.log.find("Fatal error: Initial sigma"), std::string::npos) << o.log;
    EXPECT_DOUBLE_EQ(g.thetalo(3), c.floor);
  }
}

// A Gaussian model with two error terms: the model leaves their bounds to
// the engine, which gives each 0 and 1e100 (the last, the main one, its own
// lower bound), so that their initial values pass.
TEST_F(EngineStartupTest, ErrorTermsOfAGaussianModelGetTheEnginesBounds) {
  stubModel.allowGaussian = 1;
  stubModel.fixefNames = {"tvV", "tvCl", "EEps", "CEps"};
  stubModel.thetaMap = {0, 1, 2, 3};
  stubModel.nError = 2;
  stubModel.nPack = 6;
  stubModel.packedIndex = {{{0, 0}, 4}, {{1, 1}, 5}};
  stubModel.thetaLow = {0.1, 0.1};  // the fixed effects only
  stubModel.thetaHigh = {100, 100};
  const Outcome o = Start(3, 3, {2, 2, 0.2, 0.5}, {0.1, 0, 0, 0.2});
  ASSERT_FALSE(o.threw) << o.err << o.message;
  EXPECT_EQ(g.thetalo(3), 0.0);
  EXPECT_EQ(g.thetahi(3), 1e100);
  EXPECT_EQ(g.thetalo(4), 0.001);
  EXPECT_EQ(g.thetahi(4), 1e100);
}

TEST_F(EngineStartupTest, ZudodReportsButKeepsAThetaOutsideItsBounds) {
  // Stopped by an unusable objective after the bound report, so that the
  // engine's own services (not built here) are not reached.
  stubModel.llPerObservation = std::nan("");
  const Outcome o = Start(1, 1, {0.05, 2, 0.5}, {0.1, 0, 0, 0.2});
  EXPECT_TRUE(o.threw);
  EXPECT_NE(o.out.find(" ZUDOD ignores stated bounds above\n"), std::string::npos);
  EXPECT_EQ(g.theta(1), 0.05);
  EXPECT_EQ(o.log.find("Fatal error: Initial theta"), std::string::npos);
  EXPECT_NE(o.log.find("    i      Thetalo(i)      Thetainit(i)      Thetahi(i)\n"
                       "    1      0.1000E+00      0.5000E-01      0.1000E+03\n"
                       " ZUDOD ignores stated bounds above\n"),
            std::string::npos)
      << o.log;
  EXPECT_NE(o.out.find(" Initial parameter values result in -LL = NaN\n"), std::string::npos);
}

TEST_F(EngineStartupTest, UnusableStartingObjectiveIsFatal) {
  for (double perObs : {std::nan(""), -1e60 / 5, 1e60 / 5 * 0.9999}) {
    stubModel.llPerObservation = perObs;
    const Outcome o = Start(3, 3, {2, 2, 0.5}, {0.1, 0, 0, 0.2});
    const bool usable = perObs == 1e60 / 5 * 0.9999;  // objective just above -1e60
    EXPECT_EQ(o.threw, !usable) << perObs;
    if (!usable) {
      EXPECT_NE(o.out.find(" Initial parameter values result in -LL = NaN\n"
                           " Restart from new values\n"),
                std::string::npos)
          << o.out;
      // The subjects are named after these lines when their own -LL is
      // unusable (only the sum is with -1e60 / 5 per observation).
      EXPECT_EQ(o.log.rfind(" Fatal error:\n Initial parameter values result in -LL = NaN\n", 0),
                0u)
          << o.log;
    }
    ResetEngineState();
    std::remove("tarvex7engine.log");
  }
}

// The subjects that make the starting objective unusable are named on the
// standard error stream and in the log (the first five by name, the others
// counted), not left to be found in the engine log's bare "-LL = NaN".
TEST_F(EngineStartupTest, UnusableStartingObjectiveNamesItsSubjects) {
  auto clearIds = [] {
    for (int i = 0; i < tarvex.nIds; ++i) {
      delete[] tarvex.idTable[i];
      tarvex.idTable[i] = nullptr;
    }
    tarvex.nIds = 0;
  };
  // Ids S0, S1, ... at the positions 0, 1, ... of the id table.
  clearIds();
  for (int k = 0; k < 9; ++k) tarvex.InsertSubjectAt(("S" + std::to_string(k)).c_str(), k);
  const struct {
    std::vector<int> obs;  // per subject; three or more: a NaN -LL
    std::string named;
  } cases[] = {
      {{2, 3, 2}, "subject \"S1\""},
      {{3, 2, 4}, "subject \"S0\", subject \"S2\""},
      {{3, 3, 3, 3, 3, 3, 3, 2},
       "subject \"S0\", subject \"S1\", subject \"S2\", subject \"S3\", "
       "subject \"S4\" and 2 more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    stubModel.nanAtObservation = 3;
    const Outcome o = Start(3, 3, {2, 2, 0.5}, {0.1, 0, 0, 0.2}, c.obs);
    EXPECT_TRUE(o.threw);
    EXPECT_EQ(o.err,
              "Error: at the initial parameter values the -LL is not a finite number for " +
                  c.named + "; check the doses and observations of the subjects named.\n");
    EXPECT_EQ(o.log,
              " Fatal error:\n Initial parameter values result in -LL = NaN\n -LL not finite for " +
                  c.named + "\n");
    ResetEngineState();
    std::remove("tarvex7engine.log");
  }
  clearIds();
}

TEST_F(EngineStartupTest, OmegaOutsideTheModelStructureIsFrozen) {
  const Outcome o = Start(3, 3, {2, 2, 0.5}, {0.1, 0.03, 0.03, 0.2});
  ASSERT_FALSE(o.threw) << o.err;
  EXPECT_NE(o.out.find(" omega frozen at           2           1   2.9999999999999999E-002\n"
                       " omega frozen at           1           2   2.9999999999999999E-002\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(g.omegamask(2, 1), -1);
  EXPECT_EQ(g.omegamask(1, 2), -1);
  EXPECT_EQ(g.omegafreeze(2, 1), 0.03);
  EXPECT_EQ(g.omegamask(1, 1), 1);
  // The frozen element is held, not packed: the packed elements of omega
  // are the two variances, named after their random effects.
  const char* names[6] = {"tvV", "tvCl", "CEps", "nV", "nCl", ""};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(TrimmedText(g.parametersnames(i)), names[i - 1]) << i;
}

TEST_F(EngineStartupTest, StandardErrorFormatsFollowTheLongestName) {
  struct Case {
    const char* longName;
    const char* heading;
    const char* text;
    const char* zudodText;
  };
  const std::string hundred(100, 'x');
  const Case cases[] = {
      // A length that two columns cannot hold is written in full.
      {hundred.c_str(), "(A15, 95x,A5, 7x,A9,   9x,A7,   5x,A11)",
       "(i8,7x, A100, 4e16.6,  4e16.6,  4e16.6)", "(i5,4x, A100, 3f16.8,  3f16.8,  3f16.8)"},
      {"abcdefghijkl", "(A15,  7x,A5, 7x,A9,   9x,A7,   5x,A11)",
       "(i8,7x, A12, 4e16.6,  4e16.6,  4e16.6)", "(i5,4x, A12, 3f16.8,  3f16.8,  3f16.8)"},
      {"abcdefgh", "(A15,  3x,A5, 7x,A9,   9x,A7,   5x,A11)",
       "(i8,7x, A 8, 4e16.6,  4e16.6,  4e16.6)", "(i5,4x, A 8, 3f16.8,  3f16.8,  3f16.8)"},
      {"abcde", "(A15, 2x,A5, 7x,A9,   9x,A7,   5x,A11)",
       "(i8,7x, A 5, 4e16.6,  4e16.6,  4e16.6)", "(i5,4x, A 5, 3f16.8,  3f16.8,  3f16.8)"},
  };
  for (const Case& c : cases) {
    stubModel = StubModelConfig();
    stubModel.packForReal = true;
    stubModel.evaluationOk = true;
    stubModel.allowGaussian = 0;
    stubModel.fixefNames = {c.longName, "b", "e"};
    stubModel.ranefNames = {"n1", "n2"};
    stubModel.obsSigmaNames = {"e"};
    stubModel.thetaLow = {-1, -1, 0};
    stubModel.thetaHigh = {10, 10, 10};
    const Outcome o = Start(3, 3, {2, 2, 0.5}, {0.1, 0, 0, 0.2});
    ASSERT_FALSE(o.threw) << c.longName << o.err;
    EXPECT_EQ(TrimmedText(g.stderrheadingformat), c.heading);
    EXPECT_EQ(TrimmedText(g.stderrtextformat), c.text);
    EXPECT_EQ(TrimmedText(zudodlocalvariables.stderrzudodtextformat), c.zudodText);
    EXPECT_EQ(TrimmedText(zudodlocalvariables.stderrzudodheadingformat),
              std::string("(4x,A1,4x, ") + (c.heading + 6));
    ResetEngineState();
  }
}

TEST_F(EngineStartupTest, SubjectWithoutObservationsIsNotActive) {
  const Outcome o = Start(3, 3, {2, 2, 0.5}, {0.1, 0, 0, 0.2}, {2, 0, 3});
  ASSERT_FALSE(o.threw) << o.err;
  EXPECT_EQ(g.nsubactive, 2);
}

}  // namespace

namespace {

TEST_F(EngineStartupTest, PresamplingFromTheFrontEndNeedsACountAboveOne) {
  tarvex.bRunFromUI = 1;
  tarvex.iPresample = 1;
  Outcome o = Start(3, 3, {2, 2, 0.5}, {0.1, 0, 0, 0.2});
  ASSERT_FALSE(o.threw) << o.err;
  EXPECT_EQ(g.ipresample, 0);
  EXPECT_FALSE(FileExists("fort.65"));
  // No presampling for the first-order and naive pooled engines either.
  ResetEngineState();
  tarvex.iPresample = 50;
  o = Start(4, 4, {2, 2, 0.5}, {0.1, 0, 0, 0.2});
  ASSERT_FALSE(o.threw) << o.err;
  EXPECT_FALSE(FileExists("fort.65"));
}

TEST_F(EngineStartupTest, PresamplingFromTheFrontEndWithACountAboveOne) {
  // Four points per subject, for an engine without the ZUDOD factor store:
  // every subject with observations gets a starting vector (the stub's
  // objective is the same at every point, so the first point wins) and a
  // record in "fort.65"; the first subject's four vectors go to "fort.31".
  tarvex.bRunFromUI = 1;
  tarvex.iPresample = 4;
  const Outcome o = Start(3, 3, {2, 2, 0.5}, {0.1, 0, 0, 0.2}, {2, 0, 3});
  ASSERT_FALSE(o.threw) << o.err;
  EXPECT_EQ(g.ipresample, 1);
  const std::string drawn = ReadFileText("fort.31");
  std::istringstream records(drawn);
  std::string first, line;
  int count = 0;
  while (std::getline(records, line)) {
    if (count == 0) first = line;
    ++count;
  }
  EXPECT_EQ(count, 4) << drawn;
  std::istringstream f(first);
  double v1 = NAN, v2 = NAN;
  ASSERT_TRUE(static_cast<bool>(f >> v1 >> v2)) << first;
  // The points are N(0, omega) draws: omega = diag(0.1, 0.2).
  EXPECT_LT(std::fabs(v1), 5 * std::sqrt(0.1));
  const std::string starts = ReadFileText("fort.65");
  std::istringstream s65(starts);
  std::string word;
  int isub = 0;
  double e1 = NAN, e2 = NAN;
  ASSERT_TRUE(static_cast<bool>(s65 >> word >> isub >> e1 >> e2)) << starts;
  EXPECT_EQ(word, "isub");
  EXPECT_EQ(isub, 1);
  EXPECT_EQ(e1, v1);
  EXPECT_EQ(e2, v2);
  ASSERT_TRUE(static_cast<bool>(s65 >> word >> isub)) << starts;
  EXPECT_EQ(isub, 3);  // subject 2 has no observations
}

// The quasi-random points have at most 40 dimensions: a model with 41
// random effects is refused with a message that says so, before any point
// is drawn (no read past a point's 40 coordinates, no "TOO MANY CALLS ON
// GOSOBL").
TEST_F(EngineStartupTest, PresamplingOfMoreRandomEffectsThanTheQuasiRandomPointsIsRefused) {
  tarvex.bRunFromUI = 1;
  tarvex.iPresample = 2;
  const int ne = 41;
  stubModel.ranefNames.clear();
  for (int k = 0; k < ne; ++k) stubModel.ranefNames.push_back("n" + std::to_string(k));
  std::vector<double> omega((std::size_t)ne * ne, 0.0);
  for (int k = 0; k < ne; ++k) omega[(std::size_t)k * (ne + 1)] = 0.1;
  const Outcome o = Start(3, 3, {2, 2, 0.5}, omega);
  EXPECT_TRUE(o.threw);
  EXPECT_NE(o.err.find("Error: Presampling draws quasi-random points of at most 40 dimensions, "
                       "but the model has 41 random effects"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.out.find("TOO MANY CALLS ON GOSOBL"), std::string::npos);
}

}  // namespace
