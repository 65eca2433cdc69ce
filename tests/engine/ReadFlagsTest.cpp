// Defaults and rules applied to the engine settings at engine start, and the
// settings block on the console of the first process.
#include "driver/RunOptions.h"
#include "engine/EngineRoutines.h"
#include "engine/EngineSettings.h"
#include "engine/GlobalVariables.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

GlobalVariables& g = global_variables;

class ReadFlagsTest : public EngineTest {
 protected:
  // Runs readflags for the engine with the model solved at the given ODE
  // level (0: no differential equations; 2: stiff with the model's Jacobian;
  // 3: non-stiff; 4: switching with a numeric Jacobian); returns the console.
  std::string Run(int idengine, int odeLevel = 3) {
    g.idengine = idengine;
    switch (odeLevel) {
      case 0: stubModel.jacobianInfo = -1; break;
      case 2: stubModel.jacobianInfo = 1; iArgODELevel = 2; break;
      case 4: stubModel.jacobianInfo = 0; iArgODELevel = 5; break;
      default: stubModel.jacobianInfo = 1; iArgODELevel = odeLevel; break;
    }
    testing::internal::CaptureStdout();
    readflags();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(ReadFlagsTest, DefaultsWithoutOptionsOrFlagFiles) {
  Run(5);
  EXPECT_EQ(g.iflagnp, 0);
  EXPECT_EQ(g.iflaganagrad, 0);
  EXPECT_EQ(g.iflagrestart, 0);
  EXPECT_EQ(g.norderagq, 1);
  EXPECT_EQ(g.iflagfocehess, 1);
  EXPECT_EQ(g.iflagstderr, 0);
  EXPECT_EQ(g.methodblup, 1);
  EXPECT_EQ(g.ndigitblup, 13);
  EXPECT_EQ(g.methodlagl, 1);
  EXPECT_EQ(g.ndigitlagl, 7);
  EXPECT_EQ(g.tolmodlinz, 0.0020000000949949026);
  EXPECT_EQ(g.iflagiexp, 1);
  EXPECT_EQ(g.tolstderr, 0.009999999776482582);
  EXPECT_EQ(g.nrep_pcwres, 0);
  EXPECT_EQ(g.nburn, 200);
  EXPECT_EQ(g.nsample, 500);
}

TEST_F(ReadFlagsTest, AccuracyDigitsFollowTheSolverLevel) {
  struct Case {
    int odeLevel;
    int ndigitblupOption;  // 0: option not given
    int ndigitblup, ndigitlagl;
  };
  const Case cases[] = {
      {0, 0, 13, 7}, {3, 0, 13, 7}, {2, 0, 10, 6}, {4, 0, 10, 6},
      {2, 12, 12, 7},   // a digit count given: the solver rule does not apply
      {2, -1, 10, 6},   // 0 or less counts as 13, and the rule applies again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.odeLevel << " option "
                                    << c.ndigitblupOption);
    ResetEngineState();
    if (c.ndigitblupOption != 0) setndigitblup(&c.ndigitblupOption);
    Run(5, c.odeLevel);
    EXPECT_EQ(g.ndigitblup, c.ndigitblup);
    EXPECT_EQ(g.ndigitlagl, c.ndigitlagl);
  }
}

TEST_F(ReadFlagsTest, FlagFileValuesStayOnlyForSettingsTheDriverSet) {
  WriteFileText("tarvexflags.asc", "3\n1\n5\n0\n2\n4 9\n4 8\n0.5\n0\n0.25\n7\n");
  const int stderrOption = 1;
  setstderr(&stderrOption);  // the driver always hands this one over
  const int npOption = 1;
  setnp(&npOption);
  readflags0();
  testing::internal::CaptureStderr();
  Run(5);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.iflagstderr, 2);  // the file wins over the command line
  EXPECT_EQ(g.iflagnp, 3);
  EXPECT_EQ(g.norderagq, 1);    // not set by the driver: default again
  EXPECT_EQ(g.iflagrestart, 0);
  EXPECT_EQ(g.iflagfocehess, 1);
  EXPECT_EQ(g.methodblup, 1);   // always 1
  EXPECT_EQ(g.methodlagl, 1);
  EXPECT_EQ(g.ndigitblup, 13);
  EXPECT_EQ(g.ndigitlagl, 7);
  EXPECT_EQ(g.iflagiexp, 1);
  EXPECT_EQ(g.tolmodlinz, 0.0020000000949949026);
  EXPECT_EQ(g.tolstderr, 0.009999999776482582);
  EXPECT_EQ(g.nrep_pcwres, 0);

  // Each value of the file that the engine start set aside is said once,
  // with its line; those the options kept in force are not.
  const char* const said[] = {
      "Warning: engine flag file 'tarvexflags.asc', line 2: record 2 sets iflagrestart 1, which "
      "is not used: a record takes the place of an engine setting only when the command line "
      "gives its option (/xrestart) too, and this one does not, so iflagrestart is the "
      "engine's own 0.\n",
      "line 3: record 3 sets norderagq 5, which is not used: ", "(/xnorderagq)",
      "line 4: record 4 sets iflagfocehess 0, ",
      "line 6: record 6 sets methodblup 4, which is not used: the engine sets methodblup to 1 "
      "whatever the file holds.\n",
      "line 6: record 6 sets ndigitblup 9, ", "so ndigitblup is the engine's own 13.\n",
      "line 7: record 7 sets methodlagl 4, ", "line 7: record 7 sets ndigitlagl 8, ",
      "line 8: record 8 sets tolmodlinz 0.5, ", "so tolmodlinz is the engine's own 0.002.\n",
      "line 9: record 9 sets iflagiexp 0, ", "line 10: record 10 sets tolstderr 0.25, ",
      "line 11: record 11 sets nrep_pcwres 7, "};
  for (const char* part : said) EXPECT_NE(err.find(part), std::string::npos) << part << err;
  std::size_t lines = 0;
  for (char c : err) lines += c == '\n';
  EXPECT_EQ(lines, 11u) << err;
  EXPECT_EQ(err.find("iflagnp"), std::string::npos) << err;
  EXPECT_EQ(err.find("iflagstderr"), std::string::npos) << err;

  // A value the engine would have given anyway is not set aside.
  ResetEngineState();
  WriteFileText("tarvexflags.asc", "0\n0\n1\n1\n0\n1 13\n1 7\n0.002\n");
  readflags0();
  testing::internal::CaptureStderr();
  Run(5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ReadFlagsTest, EngineRules) {
  const int five = 5, zero = 0, nine = 9;
  // First-order engines: first-order conditional Hessian, no quadrature.
  setnorderagq(&five);
  setfocehess(&zero);
  std::string out = Run(3);
  EXPECT_EQ(g.norderagq, 1);
  EXPECT_EQ(g.iflagfocehess, 1);
  EXPECT_NE(out.find(" NorderAGQ not applicable to this engine            3\n"), std::string::npos);

  // The Laplacian engine keeps its quadrature order and prints no such line.
  ResetEngineState();
  setnorderagq(&five);
  out = Run(5);
  EXPECT_EQ(g.norderagq, 5);
  EXPECT_EQ(out.find("NorderAGQ"), std::string::npos);

  // Naive pooled: its own tolerance, 13 digits even when set otherwise.
  ResetEngineState();
  setndigitlagl(&nine);
  out = Run(6);
  EXPECT_EQ(g.tolstderr, 0.0010000000474974513);
  EXPECT_EQ(g.ndigitlagl, 13);
  EXPECT_NE(out.find(" NorderAGQ not applicable to this engine            6\n"), std::string::npos);

  // A set tolerance stays.
  ResetEngineState();
  const double tol = 0.05;
  settolstderr(&tol);
  Run(6);
  EXPECT_EQ(g.tolstderr, 0.05);
}

TEST_F(ReadFlagsTest, ModelWithoutGaussianFitLosesTheFoceHessian) {
  stubModel.allowGaussian = 0;
  const int one = 1;
  setfocehess(&one);
  const std::string out = Run(5);
  EXPECT_EQ(g.iflagfocehess, 0);
  EXPECT_NE(out.find(" iflagfocehess NA - reset to 0, myid=           0\n"), std::string::npos);
}

TEST_F(ReadFlagsTest, SettingsBlockOnTheConsoleOfTheFirstProcess) {
  const std::string out = Run(5, 0);
  EXPECT_EQ(out,
            "\n"
            " READFLAGS\n"
            " environmental flags and variables\n"
            "           0  iflagnp \n"
            "           0  iflagrestart\n"
            "           1  norderAGQ\n"
            "           1  iflagfocehess\n"
            "           1  Allow Gaussian Fit\n"
            "           1  METHODblup\n"
            "          13  NDIGITblup\n"
            "           1  METHODlagl\n"
            "           7  NDIGITlagl\n"
            "           1  iflagIEXP\n"
            "   2.0000000949949026E-003  tolmodlinz\n"
            "           0  nrep_pcwres\n"
            "         500  Nsample\n"
            "         200  Nburn\n"
            "           0  iflaganagrad\n"
            "           0  iodelevelused\n");

  // The block shows the values before the Gaussian and quadrature rules.
  ResetEngineState();
  stubModel.allowGaussian = 0;
  const int three = 3;
  setnorderagq(&three);
  const std::string out2 = Run(2, 0);
  EXPECT_NE(out2.find("           1  iflagfocehess\n"), std::string::npos);
  EXPECT_NE(out2.find("           3  norderAGQ\n"), std::string::npos);
  EXPECT_EQ(g.iflagfocehess, 0);
  EXPECT_EQ(g.norderagq, 1);

  // Other processes print nothing.
  ResetEngineState();
  myid = 1;
  EXPECT_EQ(Run(3), "");
  myid = 0;
}

TEST_F(ReadFlagsTest, WhichStandardErrorHasASetterAndAGetterButNoFlag) {
  const int sandwich = 1;
  setwhichstderr(&sandwich);
  int v = -1;
  getwhichstderr(&v);
  EXPECT_EQ(v, 1);
  Run(5);
  getwhichstderr(&v);
  EXPECT_EQ(v, 1);  // readflags leaves it alone
}

}  // namespace
